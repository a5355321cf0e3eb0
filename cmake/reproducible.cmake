# The same commit builds the same executable bytes in any folder, at any time, with or
# without ccache: the identity printed on a ticket (a hash of the executable) can then be
# checked against one built from the tagged source. tests/tools/check_reproducible.sh
# builds twice and compares.
#
# Included before the targets are made: the variables below initialise their properties.

# No time inside an object, so nothing depends on SOURCE_DATE_EPOCH either and a build
# from a tarball equals one from the git checkout: __DATE__, __TIME__ and __TIMESTAMP__
# fail the build.
add_compile_options(-Werror=date-time)

# rcc's default format stores each file's modification time, which is the checkout's
# time; the first format stores none, and the program never asks a resource its time.
list(APPEND CMAKE_AUTORCC_OPTIONS --format-version 1)

# moc includes the header as the sources do ("core/store/seal.h"), not by a path relative
# to the build folder, which would differ with the folder's place.
set(CMAKE_AUTOMOC_PATH_PREFIX ON)

# Archives without owners, modes or times (Debian's ar already defaults to this).
foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()

# The seed gcc puts in names that must differ between objects comes from the object's
# own name (relative to its folder), not from the clock.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    string(APPEND CMAKE_CXX_COMPILE_OBJECT " -frandom-seed=<OBJECT>")
endif()

# Paths: the debug information and __FILE__ name the source folder ".", and the files a
# target makes in its build folder (moc, uic) relative to that folder. ccache with a
# base_dir hands gcc relative paths instead of absolute ones ("../../../src/core/..."),
# so that relative form of the source folder is mapped too: both spellings end the same.
# gcc tries the map given last first, so the longer (build) prefixes come last.
# Tests find their data from their own source's __FILE__, and are never shipped: in
# tests/ only the debug information is mapped.
function(weighbridge_map_paths directory)
    set(map -ffile-prefix-map)
    string(FIND "${directory}/" "${PROJECT_SOURCE_DIR}/tests/" at)
    if(at EQUAL 0)
        set(map -fdebug-prefix-map)
    endif()
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(binary_dir ${target} BINARY_DIR)
        file(RELATIVE_PATH source_from_build ${binary_dir} ${PROJECT_SOURCE_DIR})
        string(REGEX REPLACE "/$" "" source_from_build "${source_from_build}")
        set(maps ${map}=${PROJECT_SOURCE_DIR}=.)
        if(source_from_build)
            list(APPEND maps ${map}=${source_from_build}=.)
        endif()
        list(APPEND maps ${map}=${binary_dir}=. ${map}=${binary_dir}/=)
        target_compile_options(${target} PRIVATE ${maps})
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        weighbridge_map_paths(${subdirectory})
    endforeach()
endfunction()
# After every folder has made its targets.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL weighbridge_map_paths ${PROJECT_SOURCE_DIR})
