# What an install adds for kisslab on Linux, beside the binaries and documents of
# KissfecRelease.cmake: the program finds libkfwin.so in lib/kissfec, the manual page kisslab(1)
# converted from docs/kisslab.1.md by pandoc, and the bash completion.
set_target_properties(kisslab PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/kissfec")

find_program(KF_PANDOC pandoc)
if(NOT KF_PANDOC)
    message(FATAL_ERROR "pandoc converts the manual page kisslab(1): run tools/install-deps.sh native")
endif()
set(kf_man_page "${CMAKE_BINARY_DIR}/man/kisslab.1.gz")
add_custom_command(
    OUTPUT "${kf_man_page}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND "${KF_PANDOC}" --standalone --to man "-Mfooter=kissfec ${PROJECT_VERSION}"
            "${CMAKE_SOURCE_DIR}/docs/kisslab.1.md" -o "${CMAKE_BINARY_DIR}/man/kisslab.1"
    COMMAND gzip -9 --no-name --force "${CMAKE_BINARY_DIR}/man/kisslab.1"
    DEPENDS "${CMAKE_SOURCE_DIR}/docs/kisslab.1.md"
    COMMENT "Manual page kisslab(1)"
    VERBATIM)
add_custom_target(kisslab_man ALL DEPENDS "${kf_man_page}")

install(FILES "${kf_man_page}" DESTINATION share/man/man1)
install(FILES "${CMAKE_SOURCE_DIR}/lab/install/kisslab.bash-completion"
        DESTINATION share/bash-completion/completions RENAME kisslab)
