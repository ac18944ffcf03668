// vesk-codec: the protocol's encodings and cipher on the command line, for
// working on service traffic by hand. Input is the last argument or, when
// absent, standard input; the result goes to standard output.

#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "Core/Common/DolCode.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "Strings/Additions.h"
#include "Strings/ConvertCharset.h"

namespace {

// `key` stays empty unless --key was given; `input` stays unset when no positional argument was
// given, and readInput then reads standard input.
struct Arguments {
    std::string key;
    std::optional<std::string> input;
};

int usage() {
    std::cerr
        << "usage: vesk-codec COMMAND [--key K] [INPUT]\n"
           "commands: dol-encrypt --key K, dol-decrypt --key K, base64-encode, base64-decode,\n"
           "          xor-scramble --key K, hash-string, md5, gb18030-to-utf8\n"
           "INPUT defaults to standard input.\n";
    return 2;
}

std::string readInput(const Arguments& arguments) {
    if (arguments.input) return *arguments.input;
    // Reads standard input to end of file with every byte kept, newlines included.
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// Removes any run of trailing CR and LF, e.g. "QUJD\r\n" becomes "QUJD", so a newline left by a
// shell or a file does not make base64 input invalid.
std::string withoutTrailingNewlines(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

int fail(const std::string& message) {
    std::cerr << "vesk-codec: " << message << '\n';
    return 1;
}

int printLine(const std::string& text) {
    std::cout << text << '\n';
    return 0;
}

using Command = std::function<int(const Arguments&)>;

// Built once on first use, as a function-local static; each entry reads its input, writes the
// result and returns the exit code, 0 on success and 1 through fail.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"dol-encrypt",
         [](const Arguments& a) {
             std::string out;
             // A negative result is reported as a wrong key length.
             if (vesk::DolEncrypt(out, a.key, readInput(a)) < 0)
                 return fail("the key must be 8 bytes");
             return printLine(out);
         }},
        {"dol-decrypt",
         [](const Arguments& a) {
             const std::string text = withoutTrailingNewlines(readInput(a));
             // The decode here only checks the input; the decoded bytes are dropped and the cipher
             // is given the base64 text itself.
             if (!vesk::base64Decode(text)) return fail("input is not base64");
             std::string out;
             if (vesk::DolDecrypt(out, a.key, text) < 0) return fail("the key must be 8 bytes");
             return printLine(out);
         }},
        {"base64-encode",
         [](const Arguments& a) { return printLine(vesk::base64Encode(readInput(a))); }},
        {"base64-decode",
         [](const Arguments& a) {
             const auto bytes = vesk::base64Decode(withoutTrailingNewlines(readInput(a)));
             if (!bytes) return fail("input is not base64");
             // Raw bytes with no added newline, so binary output arrives unchanged.
             std::cout << *bytes;
             return 0;
         }},
        {"xor-scramble",
         [](const Arguments& a) {
             if (a.key.empty()) return fail("xor-scramble needs a non-empty --key");
             std::string bytes = readInput(a);
             // Scrambles in place, then prints the result as base64 so arbitrary bytes stay
             // printable.
             vesk::XorScramble(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), a.key);
             return printLine(vesk::base64Encode(bytes));
         }},
        {"hash-string",
         [](const Arguments& a) {
             return printLine(std::to_string(vesk::HashString(readInput(a).c_str())));
         }},
        {"md5",
         [](const Arguments& a) {
             return printLine(
                 Additions::generateMD5(QByteArray::fromStdString(readInput(a))).toStdString());
         }},
        {"gb18030-to-utf8",
         [](const Arguments& a) {
             const std::string in = readInput(a);
             // The buffer is twice the input plus 4 bytes, e.g. 24 bytes for a 10-byte input;
             // `length` goes in as the buffer size and is then used as the count of bytes written.
             std::vector<char> out(in.size() * 2 + 4);
             std::size_t length = out.size();
             // Empty input never fails: any error is ignored and nothing is written.
             if (vesk::ConvertCharset("UTF-8", "GB18030", out.data(), &length, in.data(),
                                      long(in.size())) != 0 &&
                 !in.empty())
                 return fail("input is not GB18030");
             std::cout.write(out.data(), std::streamsize(in.empty() ? 0 : length));
             return 0;
         }},
    };
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const auto command = commands().find(argv[1]);
    if (command == commands().end()) return usage();

    Arguments arguments;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        // A trailing --key without a value, a second positional argument or any other "--"
        // argument ends in the usage text; a later --key replaces an earlier one.
        if (argument == "--key" && i + 1 < argc) {
            arguments.key = argv[++i];
        } else if (!arguments.input && argument.rfind("--", 0) != 0) {
            arguments.input = argument;
        } else {
            return usage();
        }
    }
    return command->second(arguments);
}
