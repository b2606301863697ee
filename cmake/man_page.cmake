# cmake -DTOOL=<built tool> -DSUMMARY=<one line> -DOUTPUT=<name>.1.gz -P man_page.cmake
# The page is the tool's --help text as the tool prints it, unfilled: its "key -> meaning"
# columns are aligned by hand, and a filled paragraph would run them together.
get_filename_component(tool_dir ${TOOL} DIRECTORY)
get_filename_component(tool ${TOOL} NAME)

# Found through PATH, the tool names itself in its usage text as a user types it.
set(ENV{PATH} "${tool_dir}:$ENV{PATH}")
foreach(option --version --help)
  execute_process(COMMAND ${tool} ${option} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} ${option} ended with ${status}")
  endif()
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  # A line that starts with a dot or an apostrophe would be a request.
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(text${option} "${text}")
endforeach()
string(STRIP "${text--version}" version)
string(TOUPPER ${tool} title)
string(REPLACE "-" "\\-" name_line "${tool} - ${SUMMARY}")

get_filename_component(page_dir ${OUTPUT} DIRECTORY)
get_filename_component(page_name ${OUTPUT} NAME_WLE)
set(page ${page_dir}/${page_name})
file(WRITE ${page} ".TH ${title} 1 \"\" \"${version}\" \"User Commands\"
.SH NAME
${name_line}
.SH DESCRIPTION
.nf
${text--help}.fi
")
file(ARCHIVE_CREATE OUTPUT ${OUTPUT} PATHS ${page} FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9 MTIME 0)
file(REMOVE ${page})
