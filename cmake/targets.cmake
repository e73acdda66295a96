# One folder is one target: each function below takes the sources that lie in the calling folder.
# LINKS are what the target's headers need, PRIVATE_LINKS what only its sources need.

set(LUMETRA_RUNTIME_DIR ${PROJECT_BINARY_DIR}/runtime)
set(LUMETRA_BIN_DIR ${LUMETRA_RUNTIME_DIR}/bin/linux64)
set(LUMETRA_TEST_DIR ${PROJECT_BINARY_DIR}/testbin)
# The build's own signing key pair.
set(LUMETRA_SIGNING_DIR ${PROJECT_BINARY_DIR}/signing)

# Everything that belongs to the runtime folder.
add_custom_target(runtime ALL)

# Adds FOLDER if it has a CMakeLists.txt, and then every such folder below it.
function(lumetra_add_folder folder)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    list(TRANSFORM lists REPLACE "/CMakeLists.txt$" "")
    list(SORT lists)
    foreach(list IN LISTS lists)
        add_subdirectory(${list})
    endforeach()
endfunction()

macro(_lumetra_parse_target_arguments pattern)
    cmake_parse_arguments(PARSE_ARGV 1 arg "MEASURES_MEMORY" "LABEL;OUTPUT_DIR;TIMEOUT"
                          "SOURCES;LINKS;PRIVATE_LINKS;NEEDS;EXPORTS;PROPERTIES;LAUNCHER")
    if(NOT arg_SOURCES)
        file(GLOB arg_SOURCES CONFIGURE_DEPENDS ${pattern})
    endif()
endmacro()

function(_lumetra_place target folder)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${folder} LIBRARY_OUTPUT_DIRECTORY ${folder})
    cmake_path(IS_PREFIX LUMETRA_RUNTIME_DIR ${folder} inRuntime)
    if(inRuntime)
        add_dependencies(runtime ${target})
    else()
        # Looks beside itself too, as the runtime's own programs do: a copy that a test puts into
        # a runtime folder of its own finds the libraries that lie beside it there.
        set_property(TARGET ${target} APPEND PROPERTY BUILD_RPATH "$ORIGIN")
    endif()
endfunction()

# The folder that this target's headers are named from: "os/...", "vrcore/...", "trackhub/...".
function(_lumetra_include_root result)
    foreach(root src/platform src/common src sim tests bench)
        set(path ${PROJECT_SOURCE_DIR}/${root})
        cmake_path(IS_PREFIX path ${CMAKE_CURRENT_SOURCE_DIR} inside)
        if(inside)
            set(${result} ${path} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${result} ${CMAKE_CURRENT_SOURCE_DIR} PARENT_SCOPE)
endfunction()

macro(_lumetra_link target)
    _lumetra_include_root(root)
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${arg_LINKS} PRIVATE ${arg_PRIVATE_LINKS})
    # What a target needs lies in the runtime folder; a fuzz build that takes that folder from
    # another build builds only what its targets link.
    if(arg_NEEDS AND NOT LUMETRA_FUZZ_RUNTIME_DIR)
        add_dependencies(${target} ${arg_NEEDS})
    endif()
endmacro()

# lumetra_library(name [SOURCES ...] [LINKS ...] [PRIVATE_LINKS ...] [NEEDS targets...])
# A static library, or an interface library where the folder holds headers only.
function(lumetra_library name)
    _lumetra_parse_target_arguments(*.cpp)
    if(arg_SOURCES)
        add_library(${name} STATIC ${arg_SOURCES})
        _lumetra_link(${name})
    else()
        _lumetra_include_root(root)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${root})
        target_link_libraries(${name} INTERFACE ${arg_LINKS})
    endif()
endfunction()

# lumetra_program(name [OUTPUT_DIR folder] ...): a program, by default in the runtime's bin folder.
function(lumetra_program name)
    _lumetra_parse_target_arguments(*.cpp)
    add_executable(${name} ${arg_SOURCES})
    _lumetra_link(${name})
    if(NOT arg_OUTPUT_DIR)
        set(arg_OUTPUT_DIR ${LUMETRA_BIN_DIR})
    endif()
    _lumetra_place(${name} ${arg_OUTPUT_DIR})
endfunction()

# lumetra_shared_library(name EXPORTS symbols... [OUTPUT_DIR folder] ...)
# "<name>.so", which exports the listed symbols (shell patterns allowed) and nothing else.
function(lumetra_shared_library name)
    _lumetra_parse_target_arguments(*.cpp)
    add_library(${name} SHARED ${arg_SOURCES})
    _lumetra_link(${name})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
    file(CONFIGURE OUTPUT ${script} CONTENT "{ global: ${arg_EXPORTS}; local: *; };\n")
    target_link_options(${name} PRIVATE LINKER:--version-script=${script})
    if(NOT LUMETRA_SANITIZE)
        target_link_options(${name} PRIVATE LINKER:-z,defs)
    endif()
    set_target_properties(${name} PROPERTIES PREFIX "" LINK_DEPENDS ${script})
    if(NOT arg_OUTPUT_DIR)
        set(arg_OUTPUT_DIR ${LUMETRA_BIN_DIR})
    endif()
    _lumetra_place(${name} ${arg_OUTPUT_DIR})
endfunction()

# lumetra_offer_to_tests(library): for a library that is looked for beside the program that loads it.
function(lumetra_offer_to_tests library)
    file(MAKE_DIRECTORY ${LUMETRA_TEST_DIR})
    file(RELATIVE_PATH folder ${LUMETRA_TEST_DIR} ${LUMETRA_BIN_DIR})
    file(CREATE_LINK ${folder}/${library}.so ${LUMETRA_TEST_DIR}/${library}.so SYMBOLIC)
endfunction()

# lumetra_offer_program_to_tests(program): for a program that is looked for beside its starter.
function(lumetra_offer_program_to_tests program)
    file(MAKE_DIRECTORY ${LUMETRA_TEST_DIR})
    file(RELATIVE_PATH folder ${LUMETRA_TEST_DIR} ${LUMETRA_BIN_DIR})
    file(CREATE_LINK ${folder}/${program} ${LUMETRA_TEST_DIR}/${program} SYMBOLIC)
endfunction()

# lumetra_runtime_files(name from to): copies the files below FROM into the runtime's folder TO.
function(lumetra_runtime_files name from to)
    cmake_path(ABSOLUTE_PATH from)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${from} ${from}/*)
    list(FILTER files EXCLUDE REGEX "CMakeLists.txt$")
    set(copies)
    foreach(file IN LISTS files)
        set(copy ${LUMETRA_RUNTIME_DIR}/${to}/${file})
        add_custom_command(OUTPUT ${copy} DEPENDS ${from}/${file} COMMENT "Copying ${to}/${file}"
                           COMMAND ${CMAKE_COMMAND} -E copy ${from}/${file} ${copy})
        list(APPEND copies ${copy})
    endforeach()
    add_custom_target(${name} DEPENDS ${copies})
    add_dependencies(runtime ${name})
endfunction()

# LUMETRA_OWN_NETWORK: what a test of the streaming driver passes to lumetra_test. The driver
# listens on TCP 10440, which its protocol fixes: where the machine gives a test a network
# namespace of its own, each test's system holds its own port and the tests run side by side;
# elsewhere they take the port one at a time.
set(LUMETRA_OWN_NETWORK LAUNCHER ${PROJECT_SOURCE_DIR}/tests/support/tethra/ownnetwork)
execute_process(COMMAND sh -c "command -v ip && unshare -rn true" RESULT_VARIABLE noOwnNetwork
                OUTPUT_QUIET ERROR_QUIET)
if(noOwnNetwork)
    list(APPEND LUMETRA_OWN_NETWORK PROPERTIES RESOURCE_LOCK tethra_tcp_10440)
endif()

# lumetra_test(name LABEL area [TIMEOUT seconds] [MEASURES_MEMORY] [PROPERTIES ...]
#              [NEEDS targets...] [LAUNCHER command...] ...)
# A GoogleTest program. NEEDS names what it starts or loads. MEASURES_MEMORY: it reads how much
# memory its processes hold. LAUNCHER runs it, in front of any other.
include(GoogleTest)
function(lumetra_test name)
    _lumetra_parse_target_arguments(*.cpp)
    add_executable(${name} ${arg_SOURCES})
    list(APPEND arg_LINKS test_support test_main)
    _lumetra_link(${name})
    _lumetra_place(${name} ${LUMETRA_TEST_DIR})
    # Optimising test bodies costs far more than it gains.
    target_compile_options(${name} PRIVATE -O0)
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    math(EXPR arg_TIMEOUT "${arg_TIMEOUT} * ${LUMETRA_BUILD_SLOWDOWN}")
    # Started through env: a test's ENVIRONMENT property keeps only the first of several variables
    # on its way through test discovery.
    if(LUMETRA_SANITIZER_ENVIRONMENT)
        set(environment ${LUMETRA_SANITIZER_ENVIRONMENT})
        # The address sanitizer holds freed blocks back to catch their use, and that memory
        # stays resident until its quarantine is full: 30 to 60 MB more in the compositor over
        # 20 pictures, whatever it draws.
        if(arg_MEASURES_MEMORY)
            list(TRANSFORM environment REPLACE "^(ASAN_OPTIONS=.*)$" "\\1:quarantine_size_mb=0")
        endif()
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
                              "${CMAKE_COMMAND};-E;env;${environment}")
        if(LUMETRA_SANITIZE MATCHES address)
            add_dependencies(${name} keeploaded)
        endif()
    endif()
    if(arg_LAUNCHER)
        get_target_property(launcher ${name} CROSSCOMPILING_EMULATOR)
        if(launcher)
            list(APPEND arg_LAUNCHER ${launcher})
        endif()
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${arg_LAUNCHER}")
    endif()
    # tests_<label>: the test programs of each label, so that a run of some labels can build
    # only what it runs. With the whole runtime folder: a system that a test starts reads every
    # driver's manifest there, and a driver whose library is missing changes what it finds, such
    # as whether a headset may be present.
    foreach(label IN LISTS arg_LABEL)
        if(NOT TARGET tests_${label})
            add_custom_target(tests_${label})
            add_dependencies(tests_${label} runtime)
        endif()
        add_dependencies(tests_${label} ${name})
    endforeach()
    list(GET arg_LABEL 0 firstLabel)
    # A test that skips for want of a program that only CI installs (tests/support/ciprograms.h)
    # counts as skipped, not as passed. It skips before it starts anything, so that nothing else
    # in its output can have failed.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES LABELS ${firstLabel} TIMEOUT ${arg_TIMEOUT}
                   SKIP_REGULAR_EXPRESSION "Needs what scripts/packages-ci.txt installs:"
                   ${arg_PROPERTIES})
    # Discovery would spread a list of labels over several properties, so a second script gives
    # them to the tests that it found.
    list(LENGTH arg_LABEL labelCount)
    if(labelCount GREATER 1)
        # A test of WebKit views runs a system, the web helper with a web process for each view
        # and a display of its own: counted as one test, so many at once starve one another.
        set(processors "")
        if("webkit" IN_LIST arg_LABEL)
            set(processors " PROCESSORS 4")
        endif()
        set(labelScript ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
        file(WRITE ${labelScript}
             "if(${name}_TESTS)\n"
             "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${arg_LABEL}]==]"
             "${processors})\n"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labelScript})
    endif()
endfunction()

# lumetra_signed_image(target): the target carries the maker's signature block, which is signed
# with the build's own key each time it is linked.
function(lumetra_signed_image target)
    target_sources(${target} PRIVATE
        ${PROJECT_SOURCE_DIR}/src/common/vrcommon/kestrumpesignature/carrier/signaturecarrier.cpp)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/common)
    add_dependencies(${target} signimage)
    add_custom_command(TARGET ${target} POST_BUILD VERBATIM
        COMMAND $<TARGET_FILE:signimage> ${LUMETRA_SIGNING_DIR}/private.pem $<TARGET_FILE:${target}>)
endfunction()
