/*
 * One-shot character-set conversion over iconv into a buffer the caller supplies. IconvHandle
 * closes the descriptor on every return path. The loop calls iconv again after invalid input, each
 * time writing "?" for one skipped byte, for at most kMaxAttempts calls.
 */
#include "ConvertCharset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vesk {
namespace {

// Three calls means success tolerates at most two bad bytes. With two, attempts 0 and 1 replace
// them and attempt 2 finishes. A third bad byte still gets its "?", but the loop ends with a
// result of -1.
constexpr int kMaxAttempts = 3;

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid()) iconv_close(m_handle);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // iconv_open signals failure with (iconv_t)-1, which is also why the destructor checks before
    // closing.
    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_handle; }

private:
    iconv_t m_handle;
};

}  // namespace

int ConvertCharset(const char* toCharset, const char* fromCharset, char* output,
                   std::size_t* outputLength, const char* input, long inputLength) {
    if (output == nullptr || input == nullptr || outputLength == nullptr) return 1;
    IconvHandle converter(toCharset, fromCharset);
    if (!converter.valid()) {
        *outputLength = 0;
        return -1;
    }

    char* in = const_cast<char*>(input);
    // A negative length means the input is zero-terminated.
    std::size_t inLeft =
        inputLength < 0 ? std::strlen(input) : static_cast<std::size_t>(inputLength);
    char* out = output;
    std::size_t outLeft = *outputLength;
    // Empty input counts as success and writes nothing. An empty output buffer with non-empty
    // input never enters the loop and fails.
    bool ok = inLeft == 0;  // nothing to convert is not an error

    if (outLeft != 0 && inLeft != 0) {
        for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
            if (iconv(converter.get(), &in, &inLeft, &out, &outLeft) !=
                static_cast<std::size_t>(-1)) {
                ok = true;
                break;
            }
            // E2BIG (output full) and EINVAL (an incomplete sequence at the end) stop at once,
            // leaving ok false.
            if (errno != EILSEQ) {
                std::fprintf(stderr, "iconv error E2BIG = %d, EINVAL = %d, errno = %d\n", E2BIG,
                             EINVAL, errno);
                break;
            }
            std::fprintf(stderr, "iconv from %s to %s error EILSEQ\n", fromCharset, toCharset);
            if (outLeft == 0) break;  // the output is full: no room for the "?"
            // Only one input byte is skipped per failure, so a multi-byte character may use up
            // more than one attempt.
            ++in;
            --inLeft;
            *out++ = '?';
            --outLeft;
            if (outLeft == 0 || inLeft == 0) break;
        }
    }

    *outputLength = static_cast<std::size_t>(out - output);
    return ok ? 0 : -1;
}

}  // namespace vesk
