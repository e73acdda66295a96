# Compiler and linker settings that hold for every target.

set(LUMETRA_SANITIZE "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Our libraries are loaded into other people's programs: they export their entry points only, and
# -fno-gnu-unique lets them be unloaded again.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-gnu-unique>)

# The runtime folder can be moved as a whole.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

# Optimised with asserts and line tables, unless a build type says otherwise.
if(NOT CMAKE_BUILD_TYPE)
    add_compile_options(-O2 -g1)
endif()
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers
                    -ffunction-sections -fdata-sections)
# g++ 12 reports overlapping copies inside std::string's own operator+ (GCC bug 105329).
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
add_link_options(LINKER:--gc-sections LINKER:--as-needed)
# The line tables are kept compressed: otherwise they are half of what the test programs fill.
add_link_options(LINKER:--compress-debug-sections=zlib)

if(LUMETRA_SANITIZE)
    add_compile_options(-fsanitize=${LUMETRA_SANITIZE} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -O1 -Wno-error)
    add_link_options(-fsanitize=${LUMETRA_SANITIZE})
endif()

find_program(LUMETRA_MOLD mold)
if(LUMETRA_MOLD)
    # Code and data on pages of their own, as the system's own linker lays them out. Without it,
    # the linker may begin the read-only-after-relocation range of a program that has thread-local
    # bytes in the page before its first writable segment, a page that nothing maps, and the
    # loader then refuses to start the program ("cannot apply additional memory protection after
    # relocation").
    add_link_options(-fuse-ld=mold -Wl,-z,separate-code)
endif()

# Paths are hashed relative to the checkout, so that several checkouts share one cache.
find_program(LUMETRA_CCACHE ccache)
if(LUMETRA_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${LUMETRA_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
