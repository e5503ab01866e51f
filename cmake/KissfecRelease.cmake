# Release archive of one platform (`make dist`).
# win32 zip: the DLLs in the folder layout of dist/<platform> (the one-error fecweave in 15-1/, as
# it bears the same file name), kisslab.exe beside them, the operator guide with its
# screenshots and the lab's reference in docs/, the pictures' gnuplot scripts in plots/, LICENSE,
# CHANGELOG.md and SHA256SUMS.
# Linux tarball and Debian package, the same tree under a prefix: bin/kisslab; the modules and
# libkfwin.so in lib/kissfec/ (15-1/ again); the documents, LICENSE and SHA256SUMS in
# share/doc/kissfec/; the pictures' gnuplot scripts in share/kissfec/plots/; the manual page
# kisslab(1) and the bash completion.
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

if(WIN32)
    set(kf_bin_dir .)
    set(kf_module_dir .)
    set(kf_licence_dir .)
    set(kf_docs_dir docs)
    set(kf_plots_dir plots)
else()
    set(kf_bin_dir bin)
    set(kf_module_dir lib/kissfec)
    set(kf_licence_dir share/doc/kissfec)
    set(kf_docs_dir share/doc/kissfec)
    set(kf_plots_dir share/kissfec/plots)
endif()

get_property(kf_plugins GLOBAL PROPERTY KF_PLUGINS)
foreach(plugin IN LISTS kf_plugins)
    get_target_property(subdir ${plugin} KF_DIST_SUBDIR)
    if(subdir)
        kf_install_stripped(${plugin} ${kf_module_dir}/${subdir})
    else()
        kf_install_stripped(${plugin} ${kf_module_dir})
    endif()
endforeach()
if(TARGET kfwin)
    kf_install_stripped(kfwin ${kf_module_dir})
endif()
if(TARGET kisslab)
    kf_install_stripped(kisslab ${kf_bin_dir})
    # The pictures' gnuplot scripts, which kisslab finds from where it is.
    install(DIRECTORY lab/report/plots/ DESTINATION ${kf_plots_dir})
    if(NOT WIN32)
        include(KissfecNativeInstall)
    endif()
endif()

install(FILES LICENSE CHANGELOG.md DESTINATION ${kf_licence_dir})
install(FILES docs/guide.en.md docs/guide.ru.md docs/link-lab.md docs/kisslab.md
              docs/kisslab-advice.md docs/theory.md docs/kisslab-sweep.svg docs/kisslab-bursts.svg
              docs/kisslab-depths.svg DESTINATION ${kf_docs_dir})
install(DIRECTORY docs/screenshots DESTINATION ${kf_docs_dir})

# Last: the checksums of every file installed above, in the format of sha256sum, the names
# relative to the prefix; only this install's files, so that a shared prefix (/usr/local) is not
# read.
install(CODE "set(kf_sums_name \"${kf_licence_dir}/SHA256SUMS\")")
install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    cmake_path(NORMAL_PATH kf_sums_name)
    set(files "")
    foreach(f IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        if(NOT IS_ABSOLUTE "${f}" OR NOT EXISTS "${f}")
            set(f "$ENV{DESTDIR}${f}")
        endif()
        file(RELATIVE_PATH name "${root}" "${f}")
        list(APPEND files "${name}")
    endforeach()
    list(REMOVE_ITEM files "${kf_sums_name}")
    list(REMOVE_DUPLICATES files)
    list(SORT files)
    set(sums "")
    foreach(f IN LISTS files)
        file(SHA256 "${root}/${f}" hash)
        string(APPEND sums "${hash}  ${f}\n")
    endforeach()
    file(WRITE "${root}/${kf_sums_name}" "${sums}")
    message(STATUS "Checksums: ${root}/${kf_sums_name}")
]])

set(CPACK_PACKAGE_NAME kissfec)
set(CPACK_PACKAGE_VENDOR "The kissfec developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
else()
    # The tarball holds the tree under a top folder, the package the same tree under /usr.
    set(CPACK_GENERATOR TGZ DEB)
    string(TOLOWER "linux-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
    set(CPACK_PACKAGE_CONTACT "The kissfec developers <kissfec@localhost>")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "FEC, interleaving, repetition and BER plug-in modules for KISS frame links
Reed-Solomon codes over GF(16) with and without interleaving, triple repetition and a bit
error meter, as modules for a host that exchanges KISS frames over a noisy channel, with
kisslab, a link lab that runs them over simulated channels.")
    # The libraries the binaries link against, with their least versions, from dpkg-shlibdeps.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS gnuplot-nox)
endif()
set(CPACK_PACKAGE_FILE_NAME "kissfec-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
