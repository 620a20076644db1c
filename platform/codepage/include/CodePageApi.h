// Stand-in for the Windows code-page conversion calls, on glibc's iconv. Wide
// characters are 32-bit here, so a wide string holds code points. Code page
// CP_ACP (0) is Windows-1252, the desktop's usual ANSI page; any other n is
// iconv's "CP<n>", CP_UTF8 is UTF-8. Both calls return the characters written,
// or with a zero output size the characters needed; 0 on failure (an unknown
// page, a too small buffer). An input length of -1 means up to and including
// the terminating zero. Characters the target page lacks become '?', invalid
// input sequences U+FFFD.
#pragma once

#define CP_ACP 0u
#define CP_UTF8 65001u

extern "C" {
int MultiByteToWideChar(unsigned int codePage, unsigned long flags, const char* multiByte, int multiByteLength,
                        wchar_t* wide, int wideLength);
int WideCharToMultiByte(unsigned int codePage, unsigned long flags, const wchar_t* wide, int wideLength,
                        char* multiByte, int multiByteLength, const char* defaultChar, int* usedDefaultChar);
}
