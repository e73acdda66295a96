# find_package(Tandril) gives the target Tandril::tandril_api: the loader and its headers.

if(NOT TARGET Tandril::tandril_api)
    get_filename_component(_tandrilPrefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
    add_library(Tandril::tandril_api SHARED IMPORTED)
    set_target_properties(Tandril::tandril_api PROPERTIES
        IMPORTED_LOCATION "${_tandrilPrefix}/lib/lumetra/bin/linux64/tandril_api.so"
        INTERFACE_INCLUDE_DIRECTORIES "${_tandrilPrefix}/include"
        INTERFACE_COMPILE_FEATURES cxx_std_20)
    unset(_tandrilPrefix)
endif()
