# Writes index.html with every file it links written into it (cmake -P):
# SOURCE the web folder, READER zelva03.js, OUTPUT the page.
file(READ ${SOURCE}/index.html html)

function(inline tag replacement_file kind)
  file(READ ${replacement_file} content)
  # A closing tag inside would end the element early.
  string(TOLOWER "${content}" lowered)
  string(FIND "${lowered}" "</${kind}" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${replacement_file} holds </${kind}: it cannot be written into the page")
  endif()
  string(FIND "${html}" "${tag}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html lacks ${tag}")
  endif()
  string(REPLACE "${tag}" "<${kind}>\n${content}</${kind}>" html "${html}")
  set(html "${html}" PARENT_SCOPE)
endfunction()

inline("<link rel=\"stylesheet\" href=\"page.css\">" ${SOURCE}/page.css style)
inline("<link rel=\"stylesheet\" href=\"text.css\">" ${SOURCE}/text.css style)
inline("<script src=\"keys.js\"></script>" ${SOURCE}/keys.js script)
inline("<script src=\"page.js\"></script>" ${SOURCE}/page.js script)
inline("<script src=\"speech.js\"></script>" ${SOURCE}/speech.js script)
inline("<script src=\"issue_text.js\"></script>" ${SOURCE}/issue_text.js script)
inline("<script src=\"zelva03.js\"></script>" ${READER} script)
file(WRITE ${OUTPUT} "${html}")
