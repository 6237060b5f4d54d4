# The sample board, ready to try: its readable files copied from samples/ and
# its binary files (_user.ctl, MESSAGE.CTL, GTMSGS) written by
# make_sample_board, in sample-board/ of the build. The package installs it
# under the documentation's examples, with try-sample-board.sh, which copies
# it to a scratch folder, writes its gt.cnf and runs telward-check and
# telward on it.
set(sample_board_dir ${PROJECT_BINARY_DIR}/sample-board)
set(sample_board_texts board/gtuser.bbs board/SCHEDULE.BBS board/NODELIST.BBS program/TELWARD.FON
    lists/TELWARD-mistakes.FON)
set(sample_board_made board/_user.ctl msgs/MESSAGE.CTL msgs/GTMSGS/00001.MES)

set(sample_board_outputs)
set(sample_board_copies)
foreach(file ${sample_board_texts})
  list(APPEND sample_board_outputs ${sample_board_dir}/${file})
  get_filename_component(folder ${sample_board_dir}/${file} DIRECTORY)
  list(APPEND sample_board_copies
       COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/samples/${file} ${sample_board_dir}/${file})
endforeach()
foreach(file ${sample_board_made})
  list(APPEND sample_board_outputs ${sample_board_dir}/${file})
endforeach()
list(TRANSFORM sample_board_texts PREPEND ${PROJECT_SOURCE_DIR}/samples/ OUTPUT_VARIABLE sample_board_sources)

add_custom_command(OUTPUT ${sample_board_outputs}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${sample_board_dir}
  ${sample_board_copies}
  COMMAND make_sample_board ${PROJECT_SOURCE_DIR}/samples ${sample_board_dir}
  DEPENDS make_sample_board ${sample_board_sources}
          ${PROJECT_SOURCE_DIR}/samples/board/users.txt ${PROJECT_SOURCE_DIR}/samples/msgs/messages.txt
  COMMENT "Writing the sample board" VERBATIM)
add_custom_target(sample_board ALL DEPENDS ${sample_board_outputs})
