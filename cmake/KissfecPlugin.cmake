# kf_add_plugin(<target> OUTPUT_NAME <name> [SUBDIR <dir>] RESOURCE <stem> DESCRIPTION <text>
#               SOURCES ... LIBS ...)
# Builds one deliverable: a DLL with exactly the three exports on win32, a shared library with
# the same exports on the headless platform. The result is copied to dist/<platform>/[SUBDIR/].
function(kf_add_plugin target)
    cmake_parse_arguments(P "" "OUTPUT_NAME;SUBDIR;RESOURCE;DESCRIPTION" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
    add_library(${target} SHARED ${P_SOURCES})
    target_link_libraries(${target} PRIVATE ${P_LIBS} kf_module_entry)
    target_compile_definitions(${target} PRIVATE ${P_DEFINITIONS})
    set(out_dir "${KF_DIST_DIR}")
    if(P_SUBDIR)
        set(out_dir "${out_dir}/${P_SUBDIR}")
    endif()
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${P_OUTPUT_NAME}
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY "${out_dir}"
        RUNTIME_OUTPUT_DIRECTORY "${out_dir}"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        KF_DIST_SUBDIR "${P_SUBDIR}")
    set_property(GLOBAL APPEND PROPERTY KF_PLUGINS ${target})
    if(WIN32)
        kf_win32_plugin_link(${target} "${P_RESOURCE}")
        kf_win32_version_resource(${target} "${P_OUTPUT_NAME}.dll" "${P_DESCRIPTION}")
    else()
        if(P_RESOURCE)
            target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/resources/${P_RESOURCE}_resources.cpp")
        else()
            target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/resources/no_resources.cpp")
        endif()
        target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
    endif()
endfunction()

if(WIN32)
    include(KissfecWin32)
endif()
