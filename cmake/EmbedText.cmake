# Script mode: writes INPUT's bytes into OUTPUT as a C++ array named NAME (in namespace jet),
# with NAME_size; so data files travel inside the library and need no path at run time.
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," content "${content}")
file(WRITE "${OUTPUT}"
     "#include <cstddef>\nnamespace jet {\nextern const char ${NAME}[] = {${content}};\n"
     "extern const std::size_t ${NAME}_size = ${size};\n}\n")
