# LUMETRA_SANITIZER_ENVIRONMENT: what the tests and the programs that the build runs need in their
# environment under a sanitizer build.
set(LUMETRA_SANITIZER_ENVIRONMENT)
if(LUMETRA_SANITIZE MATCHES thread)
    list(APPEND LUMETRA_SANITIZER_ENVIRONMENT
         "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan.supp")
elseif(LUMETRA_SANITIZE MATCHES address)
    # The Vulkan loader unloads its drivers when the last instance goes, so the leak check at exit
    # finds what they kept with no module to name it by, and no suppression could match it. Each
    # driver is loaded beforehand instead: it then stays until exit, and what it keeps is still
    # reachable from its own data. Our programs and tests run with it; others merely load it. It
    # comes before the sanitizer's runtime, which the runtime would otherwise refuse.
    set(manifests)
    foreach(folder /etc/vulkan/icd.d /usr/local/share/vulkan/icd.d /usr/share/vulkan/icd.d)
        file(GLOB found ${folder}/*.json)
        list(APPEND manifests ${found})
    endforeach()
    set(drivers)
    foreach(manifest IN LISTS manifests)
        file(READ ${manifest} text)
        string(JSON library ERROR_VARIABLE error GET "${text}" ICD library_path)
        if(NOT error AND IS_ABSOLUTE "${library}" AND EXISTS "${library}")
            list(APPEND drivers ${library})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES drivers)
    list(JOIN drivers ":" preload)
    list(APPEND LUMETRA_SANITIZER_ENVIRONMENT
         "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp"
         "ASAN_OPTIONS=verify_asan_link_order=0" "LD_PRELOAD=${preload}")
endif()
