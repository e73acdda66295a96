# Outside libraries. All come from the packages in scripts/packages.txt.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Protobuf REQUIRED)
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(GTest REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network OpenGL Svg Multimedia PrintSupport)
# The frame-timing plots, in the plotting library's Qt 6 build.
find_package(QCustomPlotQt6 REQUIRED)
find_package(OpenSSL REQUIRED)

pkg_check_modules(drm REQUIRED IMPORTED_TARGET libdrm)
pkg_check_modules(gio REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(hidapi REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(jsoncpp REQUIRED IMPORTED_TARGET jsoncpp)
# Firmware packages are zip archives, read into memory.
pkg_check_modules(minizip REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(pulse REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(pulsesimple REQUIRED IMPORTED_TARGET libpulse-simple)
pkg_check_modules(udev REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(sdl2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(stb REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(webkit REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(webextension REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
# The desktop capture: monitors, damage, shared-memory reads, window pixmaps, cursors, injection.
pkg_check_modules(xcapture REQUIRED IMPORTED_TARGET
                  x11 xext xtst xdamage xrandr xfixes xcomposite xi)

# Debian's civetweb has no pkg-config file.
find_library(LUMETRA_CIVETWEB_LIBRARY civetweb REQUIRED)
find_path(LUMETRA_CIVETWEB_INCLUDE civetweb.h REQUIRED)
add_library(civetweb INTERFACE)
target_include_directories(civetweb SYSTEM INTERFACE ${LUMETRA_CIVETWEB_INCLUDE})
target_link_libraries(civetweb INTERFACE ${LUMETRA_CIVETWEB_LIBRARY})

# The streaming link's multi-buffer AES; Debian's package has no pkg-config file.
find_library(LUMETRA_IPSEC_MB_LIBRARY IPSec_MB REQUIRED)

# The streamed video: the encoders' stand-ins encode with x265, the headset's stand-in decodes.
pkg_check_modules(x265 REQUIRED IMPORTED_TARGET x265)
pkg_check_modules(de265 REQUIRED IMPORTED_TARGET libde265)

# The streaming link's erasure code. Debian's package has no pkg-config file, and its headers
# include each other from the jerasure folder.
find_library(LUMETRA_JERASURE_LIBRARY Jerasure REQUIRED)
find_path(LUMETRA_JERASURE_INCLUDE jerasure.h REQUIRED)
add_library(jerasure INTERFACE)
target_include_directories(jerasure SYSTEM INTERFACE
    ${LUMETRA_JERASURE_INCLUDE} ${LUMETRA_JERASURE_INCLUDE}/jerasure)
target_link_libraries(jerasure INTERFACE ${LUMETRA_JERASURE_LIBRARY})

# The streaming driver compiles its edited conversion programs at run time. glslang's SPIR-V back
# end names the SPIRV-Tools libraries bare.
find_package(glslang CONFIG REQUIRED)
add_library(glslang_compiler INTERFACE)
target_link_libraries(glslang_compiler INTERFACE glslang::glslang glslang::SPIRV
                      glslang::glslang-default-resource-limits)

# Debian ships the Vulkan function loader as source. Each module that links it has its own pointers.
find_file(LUMETRA_VOLK_SOURCE volk.c REQUIRED)
add_library(volk STATIC ${LUMETRA_VOLK_SOURCE})
target_compile_definitions(volk PUBLIC VK_NO_PROTOTYPES)
target_link_libraries(volk PRIVATE ${CMAKE_DL_LIBS})
