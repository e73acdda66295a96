# cmake -DFOLDER=... -DIMAGES=a.bin,b.bin -P writeimages.cmake
# "<component>_<version>.<ext>": the first line is "LUMETRA-FIRMWARE <component> <version>", and
# 4 KiB of lines derived from the name follow.
file(MAKE_DIRECTORY ${FOLDER})
string(REPLACE "," ";" images "${IMAGES}")
foreach(image IN LISTS images)
    string(REGEX REPLACE "\\.[a-z]+$" "" stem ${image})
    string(REGEX MATCH "[^_]+$" version ${stem})
    string(REGEX REPLACE "_[^_]+$" "" component ${stem})
    set(body "LUMETRA-FIRMWARE ${component} ${version}\n")
    string(SHA256 seed ${image})
    foreach(line RANGE 63)
        string(SHA256 seed "${seed}${line}")
        string(APPEND body "${seed}\n")
    endforeach()
    file(WRITE ${FOLDER}/${image} "${body}")
endforeach()
