# Release archive of one platform (`make dist`): the modules in the folder layout of
# dist/<platform> (the one-error fecweave in 15-1/, as it bears the same file name), kisslab
# beside them, the operator guide with its screenshots, the lab's reference, LICENSE, CHANGELOG.md
# and SHA256SUMS.
# The shipped binaries are stripped; their debug information stays in the build tree, in
# <build>/debug/, and each binary names its debug file in a debug link.
set(KF_DEBUG_DIR "${CMAKE_BINARY_DIR}/debug")

# kf_install_stripped(<target> <destination>)
function(kf_install_stripped target destination)
    if(WIN32)
        # A DLL's import library is of no use to the host: only the file itself is shipped.
        install(PROGRAMS "$<TARGET_FILE:${target}>" DESTINATION "${destination}")
    else()
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/..")
        install(TARGETS ${target} LIBRARY DESTINATION "${destination}"
                                  RUNTIME DESTINATION "${destination}")
    endif()
    install(CODE "
        set(shipped \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")
        set(debug \"${KF_DEBUG_DIR}/${destination}/$<TARGET_FILE_NAME:${target}>.debug\")
        get_filename_component(debug_dir \"\${debug}\" DIRECTORY)
        file(MAKE_DIRECTORY \"\${debug_dir}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"\${shipped}\" \"\${debug}\"
                        COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all \"--add-gnu-debuglink=\${debug}\"
                                \"\${shipped}\"
                        COMMAND_ERROR_IS_FATAL ANY)
        message(STATUS \"Stripped: \${shipped} (debug information: \${debug})\")")
endfunction()

get_property(kf_plugins GLOBAL PROPERTY KF_PLUGINS)
foreach(plugin IN LISTS kf_plugins)
    get_target_property(subdir ${plugin} KF_DIST_SUBDIR)
    if(NOT subdir)
        set(subdir .)
    endif()
    kf_install_stripped(${plugin} ${subdir})
endforeach()
if(TARGET kfwin)
    kf_install_stripped(kfwin .)
endif()
if(TARGET kisslab)
    kf_install_stripped(kisslab .)
    # The pictures' gnuplot scripts, which kisslab finds from where it is.
    install(DIRECTORY lab/report/plots/ DESTINATION share/kissfec/plots)
endif()

install(FILES LICENSE CHANGELOG.md DESTINATION .)
install(FILES docs/guide.en.md docs/guide.ru.md docs/link-lab.md docs/kisslab.md
              docs/kisslab-advice.md docs/theory.md docs/kisslab-sweep.svg docs/kisslab-bursts.svg
              docs/kisslab-depths.svg DESTINATION docs)
install(DIRECTORY docs/screenshots DESTINATION docs)

# Last: the checksums of everything above, in the format of sha256sum.
install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
    list(REMOVE_ITEM files SHA256SUMS)
    list(SORT files)
    set(sums "")
    foreach(f IN LISTS files)
        file(SHA256 "${root}/${f}" hash)
        string(APPEND sums "${hash}  ${f}\n")
    endforeach()
    file(WRITE "${root}/SHA256SUMS" "${sums}")
    message(STATUS "Checksums: ${root}/SHA256SUMS")
]])

set(CPACK_PACKAGE_NAME kissfec)
set(CPACK_PACKAGE_VENDOR "The kissfec developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
else()
    set(CPACK_GENERATOR TGZ)
    string(TOLOWER "linux-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
set(CPACK_PACKAGE_FILE_NAME "kissfec-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
