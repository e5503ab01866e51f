# Win32 link settings of a plug-in DLL: the .def file with the three exports and their ordinals,
# and the dialog template resource.
enable_language(RC)
# The .rc sources are UTF-8; windres stores their texts as UTF-16 in the resources.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

function(kf_win32_plugin_link target resource)
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/frame/plugin.def")
    if(resource)
        target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/resources/${resource}.rc")
    endif()
    target_link_libraries(${target} PRIVATE user32)
    # The toolchain file links every binary with the static runtime, ASLR and NX.
    # --kill-at drops the @n decoration from every exported name; without the stdcall fix-up a
    # .def entry that does not name the decorated symbol fails the link instead of warning.
    target_link_options(${target} PRIVATE -Wl,--kill-at -Wl,--disable-stdcall-fixup)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS "${CMAKE_SOURCE_DIR}/frame/plugin.def")
endfunction()

# kf_win32_version_resource(<target> <file name> <description>)
# A VERSIONINFO resource (file and product version, description, licence) in a DLL or program.
set(KF_COPYRIGHT "Copyright (c) 2026 The kissfec developers")
function(kf_win32_version_resource target file description)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(KF_VERSION_FILETYPE 1)
    else()
        set(KF_VERSION_FILETYPE 2)
    endif()
    set(KF_VERSION_FILE "${file}")
    set(KF_VERSION_DESCRIPTION "${description}")
    set(KF_VERSION_INTERNAL "${target}")
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${CMAKE_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
endfunction()
