# Writes the manual page and the bash completion of the bontaro tool from its own help texts,
# so that they can never disagree with "bontaro --help" and "bontaro COMMAND --help".
# Inputs (-D): TOOL (the built tool), MAN (the .1 file to write), COMPLETION (the bash file),
# VERSION.
foreach(var TOOL MAN COMPLETION VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_tool_docs.cmake: ${var} not given")
  endif()
endforeach()

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE overview RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed (${rc})")
endif()

# The command list: the lines "  NAME  SUMMARY" after "commands:".
string(REGEX REPLACE "^.*commands:\n" "" list "${overview}")
string(REPLACE "\n" ";" lines "${list}")
set(names)
set(summaries)
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([a-z][a-z-]*) +(.*)$")
    list(APPEND names ${CMAKE_MATCH_1})
    list(APPEND summaries "${CMAKE_MATCH_2}")
  endif()
endforeach()

# Roff-safe text: backslashes doubled as \e, a leading dot or quote protected.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "\n." "\n\\&." text "${text}")
  string(REPLACE "\n'" "\n\\&'" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(man ".TH BONTARO 1 \"\" \"bontaro ${VERSION}\" \"User Commands\"\n")
string(APPEND man ".SH NAME\nbontaro \\- query, edit and save SQLite rows through an offline DataLayer\n")
string(APPEND man ".SH SYNOPSIS\n.B bontaro\n.I COMMAND\n[\n.I ARGS...\n]\n.br\n.B bontaro\n.I COMMAND\n.B \\-\\-help\n")
string(APPEND man ".SH DESCRIPTION\n"
       "The command-line tool of the bontaro library. Each command opens a database file, "
       "loads rows into a disconnected in-memory copy (a DataLayer) and works on them as a "
       "client program would: filters, sorts, searches, edits and saves them back in one "
       "transaction, recording every written value in an XML session log.\n")
string(APPEND man ".SH COMMANDS\n")
set(completion_cases "")
list(LENGTH names count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET names ${i} name)
  list(GET summaries ${i} summary)
  execute_process(COMMAND ${TOOL} ${name} --help OUTPUT_VARIABLE usage RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${name} --help failed (${rc})")
  endif()
  roff_text(summary_roff "${summary}")
  roff_text(usage_roff "\n${usage}")
  string(APPEND man ".SS ${name}\n${summary_roff}\n.PP\n.nf${usage_roff}.fi\n")
  string(REGEX MATCHALL "--[a-z][a-z-]*" options "${usage}")
  list(APPEND options --help)
  list(REMOVE_DUPLICATES options)
  list(JOIN options " " options)
  # A command with actions ("workgroup create"): the lines "  NAME  SUMMARY" after "actions:".
  set(actions)
  string(FIND "${usage}" "\nactions:\n" at)
  if(NOT at EQUAL -1)
    math(EXPR at "${at} + 10")
    string(SUBSTRING "${usage}" ${at} -1 rest)
    string(REPLACE "\n" ";" rest "${rest}")
    foreach(line IN LISTS rest)
      if(NOT line MATCHES "^  ([a-z][a-z-]*) ")
        break()
      endif()
      list(APPEND actions ${CMAKE_MATCH_1})
    endforeach()
  endif()
  list(JOIN actions " " actions)
  string(APPEND completion_cases "    ${name}) options=\"${options}\"; actions=\"${actions}\" ;;\n")
endforeach()
string(APPEND man [=[.SH ENVIRONMENT
.TP
.B XDG_STATE_HOME
the session logs go to $XDG_STATE_HOME/bontaro/logs (default ~/.local/state/bontaro/logs)
unless the settings name a LogPath; the shell history is $XDG_STATE_HOME/bontaro/shell_history
.TP
.B XDG_CONFIG_HOME
the settings file is "$XDG_CONFIG_HOME/Bontaro DataLayer/settings.ini" (default ~/.config)
.TP
.B XDG_DATA_HOME
the default example database of bontaro demo, $XDG_DATA_HOME/bontaro/demo.mdb
.TP
.B BONTARO_VIEWER
the program that shows the library's text view (else the setting Viewer, else xdg\-open)
.TP
.BR TMPDIR ", " Temp
the temporary folder (default /tmp)
.SH EXIT STATUS
0 on success, 1 when the component reported errors (printed on standard error), 2 for usage
errors.
.SH SEE ALSO
sqlite3(1); the guides in the docs/ folder of the source tree.
]=])
file(WRITE ${MAN} "${man}")

list(JOIN names " " command_words)
file(WRITE ${COMPLETION} "# bash completion for bontaro, made from the tool's help texts.
_bontaro() {
  local cur=\"\${COMP_WORDS[COMP_CWORD]}\"
  if [ \"\$COMP_CWORD\" -eq 1 ]; then
    COMPREPLY=(\$(compgen -W \"${command_words} --help\" -- \"\$cur\"))
    return
  fi
  local options=\"--help\" actions=\"\"
  case \"\${COMP_WORDS[1]}\" in
${completion_cases}  esac
  if [ \"\$COMP_CWORD\" -eq 2 ] && [ -n \"\$actions\" ] && [[ \"\$cur\" != -* ]]; then
    COMPREPLY=(\$(compgen -W \"\$actions\" -- \"\$cur\"))
    return
  fi
  if [[ \"\$cur\" == -* ]]; then
    COMPREPLY=(\$(compgen -W \"\$options\" -- \"\$cur\"))
  else
    COMPREPLY=(\$(compgen -f -- \"\$cur\"))
  fi
}
complete -o filenames -F _bontaro bontaro
")
