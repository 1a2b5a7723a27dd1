# The source tree is layered: each folder under src/ is one static library, and each library
# sees only its own headers and those of the libraries it links. A header is included by its
# library's name ("core/Geo.h", "session/ClientCore.h"); the include root of library NAME is a
# folder of the build tree that holds just one entry, NAME, pointing at src/NAME. A file of a
# lower layer that includes a header of a higher one therefore does not compile.

set(TAXI_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# taxi_add_layer(NAME SOURCES ... LINK ...): library taxi_NAME from src/NAME.
function(taxi_add_layer name)
    cmake_parse_arguments(L "" "" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
    set(target taxi_${name})
    add_library(${target} STATIC ${L_SOURCES})
    set(root ${TAXI_INCLUDE_ROOTS}/${name})
    file(MAKE_DIRECTORY ${root})
    if(NOT EXISTS ${root}/${name})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC taxi_common_cfg ${L_LINK} PRIVATE ${L_PRIVATE_LINK})
endfunction()

# Every library a target links, directly or through others.
function(taxi_link_closure target out)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(NOT TARGET ${current} OR current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            list(APPEND queue ${aliased})
        endif()
        get_target_property(type ${current} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND queue ${direct})
            endif()
        endif()
        get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND queue ${iface})
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# taxi_forbid_links(TARGET FORBIDDEN...): stops the configuration when TARGET reaches one of them.
function(taxi_forbid_links target)
    taxi_link_closure(${target} closure)
    foreach(forbidden IN LISTS ARGN)
        if(forbidden IN_LIST closure)
            message(FATAL_ERROR "Layering: ${target} must not link ${forbidden}")
        endif()
    endforeach()
endfunction()
