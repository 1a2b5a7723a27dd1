# cmake -DPROGRAM=path -DNAME=name -DSUMMARY=text -DSECTION=1 -DSOURCE=text -DDATE=yyyy-mm-dd
#       -DOUT=file.1.gz -P ManPage.cmake
# Writes a manual page whose body is the program's own --help text, compressed as Debian wants.
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${PROGRAM}" --help
    OUTPUT_VARIABLE help RESULT_VARIABLE result TIMEOUT 30)
if(NOT result EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${NAME} --help failed (${result})")
endif()
# The usage line names the program, not the path it was built at.
string(REPLACE "${PROGRAM}" "${NAME}" help "${help}")
# roff: a backslash is written \e; a line starting with . or ' would be a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name_roff "${NAME}")
file(WRITE "${OUT}.tmp"
".TH ${title} ${SECTION} \"${DATE}\" \"${SOURCE}\" \"User Commands\"
.SH NAME
${name_roff} \\- ${SUMMARY}
.SH DESCRIPTION
.nf
${help}.fi
.SH SEE ALSO
.BR taxi-client (1),
.BR taxi-demo (1),
.BR taxi-dispatch (1),
.BR taxi-city (1),
.BR taxi-records (1).
The README installed with the documentation describes every program, the demo and the files
the application keeps.
")
execute_process(COMMAND gzip -9n -c "${OUT}.tmp" OUTPUT_FILE "${OUT}" RESULT_VARIABLE zipped)
file(REMOVE "${OUT}.tmp")
if(NOT zipped EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${OUT}")
endif()
