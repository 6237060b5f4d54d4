# Renders one man page: scdoc source to roff, then gzip -9n (no name or time
# in the gzip header, so the same source always gives the same file).
#   cmake -DSCDOC=... -DGZIP=... -DSOURCE=page.1.scd -DOUTPUT=page.1 -P render_man_page.cmake
# writes OUTPUT and OUTPUT.gz.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${OUTPUT}
                ERROR_VARIABLE scdoc_errors RESULT_VARIABLE scdoc_status)
if(NOT scdoc_status EQUAL 0 OR NOT scdoc_errors STREQUAL "")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "scdoc failed on ${SOURCE}: ${scdoc_errors}")
endif()
execute_process(COMMAND ${GZIP} -9 -n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  file(REMOVE ${OUTPUT}.gz)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
