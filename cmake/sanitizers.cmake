# LUMETRA_SANITIZER_ENVIRONMENT: what the tests and the programs that the build runs need in their
# environment under a sanitizer build.
# LUMETRA_BUILD_SLOWDOWN: how many times longer a test may take, as os/slowdown.h says.
set(LUMETRA_SANITIZER_LOG "" CACHE STRING
    "Where the sanitizers' reports go instead of standard error: a path to which each process adds its id")
set(LUMETRA_SANITIZER_ENVIRONMENT)
set(LUMETRA_BUILD_SLOWDOWN 1)
# LUMETRA_STOCK_PROGRAM_PRELOAD: what a program that we did not build must preload to load ours.
set(LUMETRA_STOCK_PROGRAM_PRELOAD "")
# LUMETRA_GENERATOR_LAUNCHER: what runs the build's own generators. Those that draw with Qt share
# its threads, which order their memory in ways that the thread sanitizer cannot see, as the tests
# labelled qt do; a report there says nothing of our code and would fail the build.
set(LUMETRA_GENERATOR_LAUNCHER)
if(LUMETRA_SANITIZE MATCHES thread)
    set(LUMETRA_GENERATOR_LAUNCHER ${CMAKE_COMMAND} -E env TSAN_OPTIONS=report_bugs=0)
    set(LUMETRA_BUILD_SLOWDOWN 8)
    # The runtime's thread-local data must lie in the block that a program makes at its start, so
    # a program built without it, such as hello_xr, cannot load our client library late ("cannot
    # allocate memory in static TLS block").
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
                    OUTPUT_VARIABLE LUMETRA_STOCK_PROGRAM_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH ${LUMETRA_STOCK_PROGRAM_PRELOAD} LUMETRA_STOCK_PROGRAM_PRELOAD)
    list(APPEND LUMETRA_SANITIZER_ENVIRONMENT
         "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan.supp")
elseif(LUMETRA_SANITIZE MATCHES address)
    set(LUMETRA_BUILD_SLOWDOWN 4)
    # The Vulkan loader unloads its drivers and layers when the last instance goes, so the leak
    # check at exit finds what they kept with no module to name it by, and no suppression could
    # match it. keeploaded.so, preloaded, loads each of them for the life of the process instead,
    # so that what they keep is still reachable from their own data. Our programs and tests run
    # with it; others merely load it. It comes before the sanitizer's runtime, which the runtime
    # would otherwise refuse.
    set(libraries)
    foreach(root /etc/vulkan /usr/local/share/vulkan /usr/share/vulkan)
        foreach(kind icd.d:ICD implicit_layer.d:layer explicit_layer.d:layer)
            string(REPLACE ":" ";" kind ${kind})
            list(GET kind 0 folder)
            list(GET kind 1 key)
            file(GLOB manifests ${root}/${folder}/*.json)
            foreach(manifest IN LISTS manifests)
                file(READ ${manifest} text)
                string(JSON library ERROR_VARIABLE error GET "${text}" ${key} library_path)
                if(error OR NOT library)
                    continue()
                elseif(library MATCHES "/" AND NOT IS_ABSOLUTE "${library}")
                    cmake_path(GET manifest PARENT_PATH base)
                    cmake_path(ABSOLUTE_PATH library BASE_DIRECTORY ${base})
                endif()
                # A bare name is looked for where the loader would look for it.
                if(NOT library MATCHES "/" OR EXISTS "${library}")
                    list(APPEND libraries ${library})
                endif()
            endforeach()
        endforeach()
    endforeach()
    # The OpenGL drivers, which their dispatch library unloads in the same way.
    file(GLOB glDrivers /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri/*_dri.so)
    list(APPEND libraries ${glDrivers})
    # Jerasure makes its Galois fields on first use and keeps them in its own tables for the life
    # of the library; the streaming driver is its only user, so the driver's unloading takes the
    # tables along and leaves the fields with nothing that names them.
    find_library(LUMETRA_GF_COMPLETE_LIBRARY gf_complete REQUIRED)
    list(APPEND libraries ${LUMETRA_JERASURE_LIBRARY} ${LUMETRA_GF_COMPLETE_LIBRARY})
    list(REMOVE_DUPLICATES libraries)
    list(JOIN libraries ":" keep)
    # The table of suppressions used would otherwise end the standard error of every program,
    # which tests of what a program tells its user read.
    #
    # A quarantine of freed blocks of its default size, 256 MB a process, would put the lane's
    # systems beyond the machine's memory, and the kernel would kill their compositors; 32 MB keeps
    # the last frames' blocks.
    #
    # g++ 12's runtime misreads where some blocks of a loaded library's thread-local data lie, and
    # its leak check then dies scanning a wild range ("Tracer caught signal 11"); without its
    # record of them, those blocks are scanned as allocations that each thread's table of them
    # reaches. See docs/address-sanitizer.md.
    list(APPEND LUMETRA_SANITIZER_ENVIRONMENT
         "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
         "ASAN_OPTIONS=verify_asan_link_order=0:intercept_tls_get_addr=0:quarantine_size_mb=32"
         "LD_PRELOAD=${LUMETRA_TEST_DIR}/keeploaded.so" "LUMETRA_KEEP_LOADED=${keep}")
    # GTK's accessibility bridge keeps the names it sets up when a display opens, in frames that
    # the fast unwinder cannot follow past glib, so no suppression can name them; no test reads
    # what it offers.
    list(APPEND LUMETRA_SANITIZER_ENVIRONMENT "NO_AT_BRIDGE=1")
endif()
# A server or compositor that a test starts reports to a standard error that no test reads; with a
# log, the reports of every process are in files.
if(LUMETRA_SANITIZE AND LUMETRA_SANITIZER_LOG)
    # Into a folder that is missing, the reports are lost without a word.
    cmake_path(GET LUMETRA_SANITIZER_LOG PARENT_PATH folder)
    file(MAKE_DIRECTORY ${folder})
    list(TRANSFORM LUMETRA_SANITIZER_ENVIRONMENT REPLACE "^((ASAN|TSAN)_OPTIONS=.*)$"
         "\\1:log_path=${LUMETRA_SANITIZER_LOG}")
    list(APPEND LUMETRA_SANITIZER_ENVIRONMENT "UBSAN_OPTIONS=log_path=${LUMETRA_SANITIZER_LOG}")
endif()
