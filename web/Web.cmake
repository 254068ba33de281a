# The libraries of the web build, from the prefix scripts/web-deps builds
# (VORTALIN_WEB_PREFIX): the same names the native build gets from
# pkg-config and CMake packages, so that every library's CMakeLists links
# them as it stands.
set(VORTALIN_WEB_PREFIX "" CACHE PATH "The WebAssembly libraries (scripts/web-deps prints the folder)")
if(NOT IS_DIRECTORY "${VORTALIN_WEB_PREFIX}/lib")
  message(FATAL_ERROR "VORTALIN_WEB_PREFIX (${VORTALIN_WEB_PREFIX}) holds no libraries: run scripts/web-deps")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${VORTALIN_WEB_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${VORTALIN_WEB_PREFIX}")
include_directories(SYSTEM "${VORTALIN_WEB_PREFIX}/include")
# The floating-point conversions Emscripten's <charconv> lacks (web/compat).
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/web/compat")
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/web/compat/glibc-extras.h")

# pkg-config answers from the prefix alone (zlib, SQLite).
set(ENV{PKG_CONFIG_LIBDIR} "${VORTALIN_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
find_package(PkgConfig REQUIRED)
find_package(box2d 2.4...<2.5 REQUIRED)
find_package(pugixml 1.11 REQUIRED)

function(vortalin_web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(lib IN LISTS ARGN)
    list(APPEND libs "${VORTALIN_WEB_PREFIX}/lib/lib${lib}.a")
  endforeach()
  target_link_libraries(${name} INTERFACE ${libs})
  target_include_directories(${name} SYSTEM INTERFACE "${VORTALIN_WEB_PREFIX}/include/SDL2")
endfunction()
# Dependents first: the static libraries are taken in this order.
vortalin_web_library(PkgConfig::SDL2 SDL2_ttf SDL2_image SDL2_mixer freetype webpdemux webp z SDL2)
# The page has no fontconfig (engine/backend/sdl/Fonts.cpp finds its fonts itself).
add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED GLOBAL)
set(SDL2_MIXER_INCLUDE_DIRS "${VORTALIN_WEB_PREFIX}/include/SDL2")
# Emscripten's clang warns where the native gcc does not (gcc's -Wconversion
# leaves signedness alone in C++; the IEEE options are the target's anyway),
# so the page's warnings are not errors, as in the fuzz build.
add_compile_options(-Wno-sign-conversion -Wno-unsupported-floating-point-opt)
# Nothing is loaded as a shared library in a page.
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
# Exceptions are caught as in the native build (Emscripten's default throws
# but never catches).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The package the native build made (build/package): the web build packs it
# as it stands, rather than running the generators again.
set(VORTALIN_NATIVE_PACKAGE "" CACHE PATH "The package the native build made (build/package)")
if(NOT EXISTS "${VORTALIN_NATIVE_PACKAGE}/asset_manifest.txt")
  message(FATAL_ERROR "VORTALIN_NATIVE_PACKAGE (${VORTALIN_NATIVE_PACKAGE}) is no built package: build the native package target first")
endif()
set(VORTALIN_PACKAGE_DIR ${VORTALIN_NATIVE_PACKAGE})

# The network kit of the page: the folder named here makes the target netsdk
# behind netsdk/tavi.h. The default is the kit itself over the browser's
# fetch and WebSocket (netsdk/web); web/netsdk-offline is a kit that never
# starts (the game plays offline).
set(VORTALIN_WEB_NETSDK_DIR "${CMAKE_SOURCE_DIR}/netsdk" CACHE PATH
    "The network kit of the web build: a folder whose CMakeLists.txt makes the target netsdk")

# The game's libraries in dependency order, as in the native build.
foreach(folder base engine)
  add_subdirectory(${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_BINARY_DIR}/${folder})
endforeach()
add_subdirectory(${VORTALIN_WEB_NETSDK_DIR} ${CMAKE_BINARY_DIR}/netsdk)
foreach(folder util i18n analytics sound progress net native widgets hud game menus app bot host desktop)
  add_subdirectory(${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_BINARY_DIR}/${folder})
endforeach()
add_subdirectory(${CMAKE_SOURCE_DIR}/web ${CMAKE_BINARY_DIR}/page)
# What must come out as in the native build, and the kit against a server
# (make test-web runs them, under node, the cross-compiling emulator).
enable_testing()
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/webkit ${CMAKE_BINARY_DIR}/webkit)
