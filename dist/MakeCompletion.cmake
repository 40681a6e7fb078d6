# Writes the bash completion of tessel-cli: its commands and options from its
# --help, and the parameter names the simulated cameras list (one camera of
# each definition document).
#   cmake -DCLI=<tessel-cli> -DLIB=<libclsersim.so> -DHOME=<scratch folder>
#         -DTEMPLATE=<tessel-cli.bash.in> -DOUT=<file> -P MakeCompletion.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CliHelp.cmake)

tessel_cli_help(${CLI} commands options)

set(params "")
foreach(index 0 2)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${HOME} CLSERSIM_CONFIG= ${CLI} --port ${LIB} --index ${index} list
        OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(WARNING "parameter names left out of the completion: ${CLI} list failed (${rc}): ${err}")
        continue()
    endif()
    string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_./]*" names "${listing}")
    foreach(name IN LISTS names)
        string(STRIP "${name}" name)
        list(APPEND params "${name}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES params)
list(SORT params)

list(JOIN commands " " TESSEL_CLI_COMMANDS)
list(JOIN options " " TESSEL_CLI_OPTIONS)
list(JOIN params " " TESSEL_CLI_PARAMS)
configure_file(${TEMPLATE} ${OUT} @ONLY)
