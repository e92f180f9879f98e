# Writes the desktop entry for a data set: the template as it is for the demo's own data, and
# for a set generated for another party its title (the set's title.txt) as the menu's name.
#   cmake -DTEMPLATE=packaging/kivera6-invitro.desktop -DDATA=DIR -DOUTPUT=FILE -P cmake/DesktopEntry.cmake
# The install step includes it with the same three variables set.
file(READ "${TEMPLATE}" entry)
set(title "")
if(EXISTS "${DATA}/title.txt")
  file(READ "${DATA}/title.txt" title LIMIT 200)
  string(SUBSTRING "${title}" 0 3 head)
  string(HEX "${head}" head)
  if(head STREQUAL "efbbbf")  # an editor's byte-order mark
    string(SUBSTRING "${title}" 3 -1 title)
  endif()
  string(REGEX REPLACE "[\r\n].*" "" title "${title}")
endif()
if(NOT title STREQUAL "" AND NOT title STREQUAL "Kivera6 Invitro")
  # A backslash is the entry's escape, and the replacement's: doubled for each.
  string(REPLACE "\\" "\\\\\\\\" title "${title}")
  string(REGEX REPLACE "\nName=[^\n]*" "\nName=${title}" entry "${entry}")
  string(REGEX REPLACE "\nComment=[^\n]*"
         "\nComment=An invitation intro: real-time OpenGL pictures with their own music" entry "${entry}")
endif()
file(WRITE "${OUTPUT}" "${entry}")
