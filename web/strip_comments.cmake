# A script of the page as the browser is sent it: without its comment lines (lines that are a
# comment from their first character that is not a blank), which are a fifth of it compressed.
#   cmake -DIN=app.js -DOUT=page/app.js -P strip_comments.cmake
file(READ ${IN} text)
string(REGEX REPLACE "(^|\n)[ \t]*//[^\n]*" "" text "${text}")
file(WRITE ${OUT} "${text}")
