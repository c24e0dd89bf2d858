# The warnings of every target, the program's and the tests': -Wall -Wextra
# -Wpedantic, and for C++ the stricter ones its code is kept clean of: every
# conversion that could change a value written out, no name that hides
# another, no C cast. Warnings are errors where the project builds (the
# presets and its tools set CMAKE_COMPILE_WARNING_AS_ERROR), never in a
# distribution's package build, where a newer compiler may warn of more.
set(strict_warnings -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast -Wcast-align
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op>)
# A useless cast only where pointers are 64-bit: on the 32-bit architectures
# ptrdiff_t is int and time_t long long, so the casts a 64-bit build needs
# to int and to time_t are to the same type there.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND strict_warnings $<$<CXX_COMPILER_ID:GNU>:-Wuseless-cast>)
endif()
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wpedantic
                       "$<$<COMPILE_LANGUAGE:CXX>:${strict_warnings}>")
# A possible null dereference for the program's own code: g++ 12 at -O2
# sees one in the standard library's containers, which only the tests use,
# inlined from its own headers (a vector's destructor, on armhf).
add_library(program_warnings INTERFACE)
target_compile_options(program_warnings INTERFACE -Wnull-dereference)
