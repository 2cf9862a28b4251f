# What ships, for both builds: the one version (project() in CMakeLists.txt) and the texts that
# carry it, the install rules, and the packages CPack makes, a Debian package from the Linux
# build (cpack -G DEB) and a zip from the Windows one (cpack -G ZIP). Included once, after
# every target exists.
include(GNUInstallDirs)

set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/generated)
configure_file(${packaging}/version.h.in ${generated}/version.h @ONLY)
target_include_directories(zorbatik PRIVATE ${generated})

# The keys and the mouse, one "key | what it does" a line in packaging/keys.txt: KEYS aligned
# for a terminal or a text file, MAN_KEYS one tagged paragraph a key for the manual page.
function(format_keys)
    file(STRINGS ${packaging}/keys.txt lines REGEX "^[^#]")
    set(width 0)
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^([^|]*[^| ]) +\\| +([^|]*[^| ])$")
            message(FATAL_ERROR "packaging/keys.txt: not a line \"key | what it does\": ${line}")
        endif()
        string(LENGTH "${CMAKE_MATCH_1}" length)
        if(length GREATER width)
            set(width ${length})
        endif()
    endforeach()
    set(keys "")
    set(man_keys "")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "^([^|]*[^| ]) +\\| +(.*)$" _ "${line}")
        set(key "${CMAKE_MATCH_1}")
        set(meaning "${CMAKE_MATCH_2}")
        string(LENGTH "${key}" length)
        math(EXPR padding "${width} + 2 - ${length}")
        string(REPEAT " " ${padding} pad)
        string(APPEND keys "  ${key}${pad}${meaning}\n")
        string(REPLACE "-" "\\-" key "${key}")
        string(REPLACE "-" "\\-" meaning "${meaning}")
        string(APPEND man_keys ".TP\n.B ${key}\n${meaning}\n")
    endforeach()
    string(REGEX REPLACE "\n$" "" keys "${keys}")
    string(REGEX REPLACE "\n$" "" man_keys "${man_keys}")
    set(KEYS "${keys}" PARENT_SCOPE)
    set(MAN_KEYS "${man_keys}" PARENT_SCOPE)
endfunction()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/keys.txt ${packaging}/help.txt.in)
format_keys()

if(WIN32)
    # The download: a folder of its own with the .exe as built and the keys, with Windows' line
    # ends. The debugging information beside the .exe stays out.
    # NEWLINE_STYLE converts the template's own lines only.
    string(REPLACE "\n" "\r\n" KEYS "${KEYS}")
    configure_file(${packaging}/windows-keys.txt.in ${generated}/keys.txt @ONLY NEWLINE_STYLE CRLF)
    install(TARGETS zorbatik RUNTIME DESTINATION .)
    install(FILES ${generated}/keys.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME zorbatik-${PROJECT_VERSION}-windows-x86)
else()
    # What --help prints, for the process entry.
    file(READ ${packaging}/help.txt.in help_text)
    string(CONFIGURE "${help_text}" help_text @ONLY)
    file(CONFIGURE OUTPUT ${generated}/help_text.h @ONLY CONTENT
         "// What zorbatik --help prints, made by the build from packaging/help.txt.in and keys.txt.\n#pragma once\n\ninline constexpr char kHelpText[] = R\"help(${help_text})help\";\n")
    configure_file(${packaging}/zorbatik.6.in ${generated}/zorbatik.6 @ONLY)
    # Installed compressed, as Debian ships manual pages; -n keeps the name and time out, so
    # the same source gives the same bytes.
    add_custom_command(
        OUTPUT ${generated}/zorbatik.6.gz
        COMMAND gzip -9 -n -f -k ${generated}/zorbatik.6
        # gzip gives the copy the page's own time; the build wants it newer.
        COMMAND ${CMAKE_COMMAND} -E touch ${generated}/zorbatik.6.gz
        DEPENDS ${generated}/zorbatik.6
        COMMENT "Compressing the manual page")
    add_custom_target(manual_page ALL DEPENDS ${generated}/zorbatik.6.gz)
    # The answers on the terminal, on the build; tests/e2e/package.sh asks the installed one.
    add_test(NAME command_line COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/command_line.sh $<TARGET_FILE:zorbatik> ${PROJECT_VERSION})

    # The icon theme's usual sizes, drawn by the resource generator from the .exe's icon.
    set(icon_sides 16 22 24 32 48 64 128 256)
    set(icon_files "")
    foreach(side IN LISTS icon_sides)
        list(APPEND icon_files ${CMAKE_BINARY_DIR}/icons/zorbatik_${side}.png)
    endforeach()
    add_custom_command(
        OUTPUT ${icon_files}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
        COMMAND draw_resources --icons ${CMAKE_BINARY_DIR}/icons ${icon_sides}
        DEPENDS draw_resources
        COMMENT "Drawing the desktop's icons")
    add_custom_target(desktop_icons ALL DEPENDS ${icon_files})

    install(TARGETS zorbatik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${packaging}/zorbatik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(side IN LISTS icon_sides)
        install(FILES ${CMAKE_BINARY_DIR}/icons/zorbatik_${side}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps RENAME zorbatik.png)
    endforeach()
    install(FILES ${generated}/zorbatik.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

    # The libraries the package depends on are read from the binary (dpkg-shlibdeps). ALSA's
    # gives the sound, which the program does without: loaded at run time, the binary does not
    # name it, so it is recommended as well. The hicolor theme is where the icon is looked up.
    set(CPACK_GENERATOR DEB)
    set(CPACK_STRIP_FILES TRUE)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS hicolor-icon-theme)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2)
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
    # Below the summary line.
    string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Zorbatik lies over the whole X display as a window that never paints itself, so the\n"
        "screen keeps showing what was there. Hold the left mouse button and it sprays soft,\n"
        "tinted paint onto the screen under a spray-can pointer, with a hissing sound.")
endif()

set(CPACK_PACKAGE_NAME zorbatik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Zorbatik)
set(CPACK_PACKAGE_CONTACT "Zorbatik developers <zorbatik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spray paint over the whole screen")
include(CPack)
