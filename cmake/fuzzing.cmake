# Fuzz targets. Each is a libFuzzer program in a clang build with LUMETRA_FUZZ (the "fuzz" preset),
# and otherwise a program that replays its committed inputs as a test.

option(LUMETRA_FUZZ "Build the fuzz targets for libFuzzer; needs clang" OFF)
if(LUMETRA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "LUMETRA_FUZZ needs clang: configure with the fuzz preset")
    endif()
    # Everything is instrumented, so that the fuzzer sees how far into our code an input gets.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(LUMETRA_FUZZ_DIR ${PROJECT_BINARY_DIR}/fuzz)

# What a target needs in its environment to run as its replay runs in the tests: scripts/fuzz reads
# it, a variable a line. Without it the software Vulkan driver's memory, which the driver keeps
# after the loader has unloaded it, is taken for a leak of the first input.
if(LUMETRA_FUZZ)
    list(JOIN LUMETRA_SANITIZER_ENVIRONMENT "\n" environment)
    file(GENERATE OUTPUT ${LUMETRA_FUZZ_DIR}/environment CONTENT "${environment}\n")
endif()

# The runtime folder that the targets take programs, drivers and the client library from: this
# build's own unless it is set. Only what is linked into a target is fuzzed, so the fuzz build
# takes the rest from the normal build, and builds only what clang must instrument.
set(LUMETRA_FUZZ_RUNTIME_DIR "" CACHE PATH
    "Another build's runtime folder, whose programs and drivers the fuzz targets start and load")
set(runtimeForFuzzing ${LUMETRA_FUZZ_RUNTIME_DIR})
if(NOT runtimeForFuzzing)
    set(runtimeForFuzzing ${LUMETRA_RUNTIME_DIR})
endif()

# lumetra_fuzz_target(name [SOURCES ...] [LINKS ...] [NEEDS targets...])
# The inputs that are replayed lie in corpus/<name> beside the calling CMakeLists.txt. NEEDS names
# what the target starts or loads from the runtime folder.
function(lumetra_fuzz_target name)
    _lumetra_parse_target_arguments(${name}.cpp)
    add_executable(${name} ${arg_SOURCES})
    _lumetra_link(${name})
    target_compile_definitions(${name} PRIVATE LUMETRA_FUZZ_RUNTIME_DIR="${runtimeForFuzzing}")
    _lumetra_place(${name} ${LUMETRA_FUZZ_DIR})
    if(LUMETRA_FUZZ)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        if(LUMETRA_SANITIZE MATCHES address)
            add_dependencies(${name} keeploaded)
        endif()
        return()
    endif()

    target_link_libraries(${name} PRIVATE fuzz_replay)
    # The program by its path: only a command's first word is taken for a target's name.
    set(command $<TARGET_FILE:${name}> ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    if(LUMETRA_SANITIZER_ENVIRONMENT)
        list(PREPEND command ${CMAKE_COMMAND} -E env ${LUMETRA_SANITIZER_ENVIRONMENT})
        if(LUMETRA_SANITIZE MATCHES address)
            add_dependencies(${name} keeploaded)
        endif()
    endif()
    add_test(NAME ${name} COMMAND ${command})
    math(EXPR timeout "120 * ${LUMETRA_BUILD_SLOWDOWN}")
    set_tests_properties(${name} PROPERTIES LABELS faults TIMEOUT ${timeout})
endfunction()
