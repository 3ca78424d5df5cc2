# Builds the page into dist/ (cmake -P, run by the window's build when a page source changed):
# installs the npm packages first when they are missing, then `npm run build`, then touches STAMP.
#   cmake -DPAGE_DIR=<repo root> -DSTAMP=<file> -P build_page.cmake
find_program(NPM npm)
if(NOT NPM)
  message(FATAL_ERROR "npm is needed to build the page (scripts/install-deps installs it)")
endif()
if(NOT EXISTS ${PAGE_DIR}/node_modules)
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY ${PAGE_DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${PAGE_DIR}")
  endif()
endif()
execute_process(COMMAND ${NPM} run --silent build WORKING_DIRECTORY ${PAGE_DIR}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the page build (npm run build) failed")
endif()
file(TOUCH ${STAMP})
