# Fails when the commands of `tessel-cli --help` and those the manual page
# describes (its COMMANDS section, one "*name*" entry each) differ.
#   cmake -DCLI=<tessel-cli> -DMAN=<tessel-cli.1.scd> -P CheckManCommands.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CliHelp.cmake)

tessel_cli_help(${CLI} help_commands options)

file(STRINGS ${MAN} lines)
set(section "")
set(man_commands "")
foreach(line IN LISTS lines)
    if(line MATCHES "^# (.*)$")
        set(section "${CMAKE_MATCH_1}")
    elseif(section STREQUAL "COMMANDS" AND line MATCHES "^\\*([a-z][a-z0-9-]*)\\*")
        list(APPEND man_commands "${CMAKE_MATCH_1}")
    endif()
endforeach()

set(missing_in_man ${help_commands})
list(REMOVE_ITEM missing_in_man ${man_commands})
set(missing_in_help ${man_commands})
list(REMOVE_ITEM missing_in_help ${help_commands})
if(missing_in_man OR missing_in_help)
    list(JOIN missing_in_man ", " a)
    list(JOIN missing_in_help ", " b)
    message(FATAL_ERROR "tessel-cli --help and ${MAN} list different commands.\n"
                        "  only in --help: ${a}\n  only in the manual page: ${b}")
endif()
list(LENGTH help_commands n)
message(STATUS "the manual page describes all ${n} commands of tessel-cli --help")
