#pragma once
// clang 14 over libstdc++ 12 lacks the built-in that <source_location> needs,
// so the header declares nothing there. The fuzz build (clang only) forces
// this header into every file; it gives the store's error reports the same
// file, function and line through the older built-ins.

#include <source_location>

#if !defined(__cpp_lib_source_location)
namespace std {
struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION(),
                                             unsigned line = __builtin_LINE()) noexcept {
        source_location where;
        where.m_file = file;
        where.m_function = function;
        where.m_line = line;
        return where;
    }
    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr const char* function_name() const noexcept { return m_function; }
    constexpr unsigned line() const noexcept { return m_line; }
    constexpr unsigned column() const noexcept { return 0; }

    const char* m_file = "";
    const char* m_function = "";
    unsigned m_line = 0;
};
}  // namespace std
#endif
