# cmake -DLIBRARY=... -DLOADER=... -DOUTPUT=... -P brokencopies.cmake
# Writes a definition that ends the program for every name that LIBRARY takes from tinygltf,
# jsoncpp and protobuf. It leaves out the names that the OpenXR loader reaches, in those libraries
# that it loads itself: a program that broke those would break the loader before any runtime.
function(list_names result command)
    execute_process(COMMAND ${command} ${ARGN} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]+" names "${text}")
    list(TRANSFORM names REPLACE "@.*$" "")
    set(${result} ${names} PARENT_SCOPE)
endfunction()

list_names(names nm -D --undefined-only --format=just-symbols ${LIBRARY})
list(FILTER names INCLUDE REGEX "^_Z[A-Z]*N?(4Json|8tinygltf|6google8protobuf)")
list(REMOVE_DUPLICATES names)

list_names(loaderNames nm -D --undefined-only --format=just-symbols ${LOADER})
execute_process(COMMAND ldd ${LOADER} OUTPUT_VARIABLE loaded COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "/[^ \n]*lib(jsoncpp|tinygltf|protobuf)[^ \n]*" loaderLibraries "${loaded}")
foreach(loaderLibrary IN LISTS loaderLibraries)
    execute_process(COMMAND readelf -r -W ${loaderLibrary} OUTPUT_VARIABLE relocations
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "_Z[A-Za-z0-9_]+" ownNames "${relocations}")
    list(APPEND loaderNames ${ownNames})
endforeach()
list(REMOVE_ITEM names ${loaderNames})

set(text "// Made by brokencopies.cmake from the names that the client library takes.\n")
string(APPEND text "#include \"brokencopy.h\"\n\n")
set(index 0)
foreach(name IN LISTS names)
    string(APPEND text "BROKEN_COPY(${index}, ${name})\n")
    math(EXPR index "${index} + 1")
endforeach()
list(GET names 0 firstName)
string(APPEND text "\nconst int g_nBrokenCopies = ${index};\n")
string(APPEND text "const char* const g_pchFirstBrokenCopy = \"${firstName}\";\n")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
