# A manual page as plain text for Windows: groff's UTF-8 rendering without
# overstrikes, with CR LF line ends. Run as
#   cmake -DGROFF=<groff> -DPAGE=<page.1> -DOUT=<page.txt> -P manual_text.cmake
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -P-c -P-b -P-u ${PAGE}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status
  ENCODING UTF-8)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
