# Records the MD5 digest of the installed generator (FILE) in OUT, one line of
# 32 lower-case hexadecimal digits: the editor runs the generator at start-up
# only when the file there still has this digest.
file(MD5 "${FILE}" digest)
file(WRITE "${OUT}" "${digest}\n")
