# Compiles GLSL to the SPIR-V files that the two renderers load.

find_program(LUMETRA_GLSLANG glslangValidator REQUIRED)

set(LUMETRA_SHADER_IDS ${PROJECT_SOURCE_DIR}/src/common/vrcommon/vrrenderer/shaderids.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LUMETRA_SHADER_IDS})

# lumetra_shader(file source [DEFINE[=value]]... [NO_VULKAN]): one row of the calling folder's table.
macro(lumetra_shader file)
    list(APPEND lumetra_shader_files ${file})
    set(lumetra_shader_${file} ${ARGN})
endmacro()

# Makes OUTPUT from a source, its defines and glslang's OPTIONS. Equal requests share one compilation.
function(_lumetra_compile_shader output options source)
    string(MD5 key "${options};${source};${ARGN}")
    set(spirv ${CMAKE_CURRENT_BINARY_DIR}/${key}.spv)
    if(NOT key IN_LIST compiled)
        set(compiled ${compiled} ${key} PARENT_SCOPE)
        list(TRANSFORM ARGN PREPEND -D OUTPUT_VARIABLE defines)
        cmake_path(ABSOLUTE_PATH source)
        cmake_path(GET output FILENAME name)
        add_custom_command(OUTPUT ${spirv} DEPENDS ${source} DEPFILE ${spirv}.d
            COMMENT "Compiling shader ${name}"
            COMMAND ${LUMETRA_GLSLANG} --quiet -V -g0 -Os ${options} ${defines}
                    -I${PROJECT_SOURCE_DIR}/resources/shaders/include
                    --depfile ${spirv}.d -o ${spirv} ${source}
            VERBATIM)
    endif()
    add_custom_command(OUTPUT ${output} DEPENDS ${spirv} COMMENT "" COMMAND cp ${spirv} ${output})
    set(outputs ${outputs} ${output} PARENT_SCOPE)
endfunction()

# The table of the files compiled from the magenta.* placeholders, which the renderers report when
# a draw uses one: VR_PLACEHOLDER_SHADERS(X) calls X("file") for each.
set(LUMETRA_PLACEHOLDER_SHADERS ${PROJECT_BINARY_DIR}/generated/vrcommon/vrrenderer/placeholdershaders.h)

# lumetra_shader_target(name folder [PLACEHOLDER_TABLE]): builds the rows so far into
# FOLDER/shaders/{d3d11,vulkan}; PLACEHOLDER_TABLE writes which of them are placeholders.
function(lumetra_shader_target name folder)
    file(READ ${LUMETRA_SHADER_IDS} ids)
    set(compiled)
    set(outputs)
    set(placeholders)
    foreach(file IN LISTS lumetra_shader_files)
        list(GET lumetra_shader_${file} 0 source)
        cmake_path(GET source STEM stem)
        if(stem STREQUAL "magenta")
            string(APPEND placeholders " \\\n    X(\"${file}\")")
        endif()
        if(NOT ids MATCHES "\"${file}\", \"([A-Za-z0-9_]+)\", true(, \"([a-z0-9_]+)\")?")
            message(FATAL_ERROR "No shader id has the file ${file}")
        endif()
        set(entryPoint ${CMAKE_MATCH_1})
        set(vulkanFile ${file})
        if(CMAKE_MATCH_3)
            set(vulkanFile ${CMAKE_MATCH_3})
        endif()
        set(row ${lumetra_shader_${file}})
        list(REMOVE_ITEM row NO_VULKAN)

        _lumetra_compile_shader(${folder}/shaders/d3d11/${file}.fxo "--target-env;vulkan1.1" ${row})
        if(NOT NO_VULKAN IN_LIST lumetra_shader_${file})
            # An application's device may be of any Vulkan version.
            _lumetra_compile_shader(${folder}/shaders/vulkan/${vulkanFile}.spv
                "--target-env;vulkan1.0;-e;${entryPoint};--source-entrypoint;main"
                ${row} VULKAN_RENDERER)
        endif()
    endforeach()
    add_custom_target(${name} DEPENDS ${outputs})
    if(PLACEHOLDER_TABLE IN_LIST ARGN)
        file(GENERATE OUTPUT ${LUMETRA_PLACEHOLDER_SHADERS}
             CONTENT "#pragma once\n\n#define VR_PLACEHOLDER_SHADERS(X)${placeholders}\n")
    endif()
endfunction()

# lumetra_embed_shaders(target files...): lets the target's sources include "<file name>.inc", the
# shader's SPIR-V as a list of words.
function(lumetra_embed_shaders target)
    foreach(source IN LISTS ARGN)
        cmake_path(ABSOLUTE_PATH source)
        cmake_path(GET source FILENAME name)
        set(words ${CMAKE_CURRENT_BINARY_DIR}/${name}.inc)
        add_custom_command(OUTPUT ${words} DEPENDS ${source} COMMENT "Compiling shader ${name}"
                           COMMAND ${LUMETRA_GLSLANG} --quiet -V -x -o ${words} ${source})
        target_sources(${target} PRIVATE ${words})
    endforeach()
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# lumetra_embed_shader_variant(target source name [DEFINE[=value]]...): as lumetra_embed_shaders,
# for one source compiled with defines and the shared include folder, included as "<name>.inc".
function(lumetra_embed_shader_variant target source name)
    cmake_path(ABSOLUTE_PATH source)
    list(TRANSFORM ARGN PREPEND -D OUTPUT_VARIABLE defines)
    set(words ${CMAKE_CURRENT_BINARY_DIR}/${name}.inc)
    add_custom_command(OUTPUT ${words} DEPENDS ${source} DEPFILE ${words}.d
        COMMENT "Compiling shader ${name}"
        COMMAND ${LUMETRA_GLSLANG} --quiet -V -x ${defines}
                -I${PROJECT_SOURCE_DIR}/resources/shaders/include --depfile ${words}.d
                -o ${words} ${source}
        VERBATIM)
    target_sources(${target} PRIVATE ${words})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# lumetra_embed_text(target file name): lets the target's sources include "<name>.inc", the file's
# text as a string literal, for sources that are compiled at run time.
function(lumetra_embed_text target file name)
    cmake_path(ABSOLUTE_PATH file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} text)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.inc
         CONTENT "R\"embedded(${text})embedded\"\n")
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
