// The XML transcoder on samples encoded by iconv, the Unicode functions, and
// the XSLT processor beside xsltproc.
#include <stdexcept>

#include <boost/locale/info.hpp>
#include <gtest/gtest.h>

#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "RepoLoader.h"
#include "RepositoryTestSupport.h"
#include "TempFolder.h"
#include "Unicode.h"
#include "XmlTranscoder.h"
#include "XsltProcessor.h"

using namespace QRN8::Utility;
using OrlanTest::TempFolder;
using RepositoryTest::iconvFromUtf8;

namespace {

// Held in UTF-8 although it declares windows-1251; the bytes match the declaration only after
// iconvFromUtf8 has converted them.
const std::string CYRILLIC = u8"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>Привет, мир</a>";
const std::string CYRILLIC_UTF8 = u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>Привет, мир</a>";

// error_code equality compares the category as well as the number, so expected codes must carry
// the transcoder's own category.
boost::system::error_code transcoderCode(int code) {
    return boost::system::error_code(code, XmlTranscoder::GetErrorCategory());
}

// Default-constructed, that is value 0 in the system category. A transcoder that reported 0 in its
// own category would not compare equal.
const boost::system::error_code SUCCESS;

struct Outcome {
    std::string text;
    boost::system::error_code ec;
};

// Makes a new transcoder for each call, so no state passes between samples. bytes is an lvalue,
// which selects the overload that may answer with empty text and code -1 when the input needs no
// change.
Outcome toUtf8(XmlTranscoder::OnUnconvertable policy, const std::string& bytes, const std::string& override = "",
               QRN8::ILogger* logger = nullptr) {
    Outcome outcome;
    outcome.text = CreateSimpleXmlTranscoder(policy)->ToUtf8(logger, bytes, outcome.ec, override);
    return outcome;
}

// mark is read as a C string and ends at its first zero byte. A mark containing zeros, such as the
// UCS-4LE one, has to be built with an explicit length instead.
std::string withMark(const char* mark, const std::string& bytes) {
    return std::string(mark) + bytes;
}

} // namespace

TEST(XmlTranscoder, ConvertsWindows1251AndDeclaresUtf8) {
    const std::string bytes = iconvFromUtf8(CYRILLIC, "WINDOWS-1251");
    // Both policies must agree here, because every byte of the sample is convertible.
    for (auto policy : {XmlTranscoder::Skip, XmlTranscoder::Stop}) {
        Outcome outcome = toUtf8(policy, bytes);
        EXPECT_EQ(SUCCESS, outcome.ec);
        EXPECT_EQ(CYRILLIC_UTF8, outcome.text);
    }
    // An override names the real charset; the declaration still says UTF-8 afterwards.
    Outcome latin = toUtf8(XmlTranscoder::Skip, bytes, "windows-1252");
    EXPECT_EQ(SUCCESS, latin.ec);
    // The same bytes read in another charset: П is 0xCF in windows-1251, and 0xCF is Ï in
    // windows-1252.
    EXPECT_NE(std::string::npos, latin.text.find(u8"<a>Ïðèâåò")) << latin.text;
    EXPECT_EQ(0u, latin.text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Overridden as UTF-8, the bytes pass unconverted, or fail validation.
    Outcome asIs = toUtf8(XmlTranscoder::Skip, bytes, "utf8");
    EXPECT_EQ(SUCCESS, asIs.ec);
    // The expected value is the UTF-8 declaration followed by the original windows-1251 bytes: the
    // declaration is rewritten even though the content is not converted.
    EXPECT_EQ(iconvFromUtf8(CYRILLIC_UTF8, "WINDOWS-1251"), asIs.text);
    OrlanTest::RecordingLogger logger;
    Outcome strict = toUtf8(XmlTranscoder::Stop, bytes, "UTF-8", &logger);
    EXPECT_EQ(transcoderCode(1), strict.ec);
    EXPECT_EQ("", strict.text);
    // Offsets count from 1. The declaration takes 45 bytes, the newline 1 and <a> 3, so П (0xCF)
    // is byte 50. It opens a two-byte sequence, and byte 51 (0xF0) is no continuation byte.
    EXPECT_TRUE(logger.contains("XmlTranscoder::validateUtf8 detected illegal sequence at offset 51"));
}

TEST(XmlTranscoder, LeavesCorrectUtf8Alone) {
    auto transcoder = CreateSimpleXmlTranscoder(XmlTranscoder::Stop);
    for (std::string text :
         {std::string(u8"<?xml version='1.0' encoding='utf-8'?><a>ü</a>"),
          std::string(u8"<?xml version=\"1.0\"?><a>ü</a>"), std::string(u8"<a>ü</a>"),
          // An empty encoding attribute spoils the whole declaration.
          std::string(u8"<?xml version=\"1.0\" encoding=\"\"?><a>ü</a>"), std::string("\xEF\xBB\xBF \n<a/>")}) {
        SCOPED_TRACE(text);
        boost::system::error_code ec;
        // Passing an lvalue yields no copy: the empty result together with code -1 tells the
        // caller to go on using its own text. An empty result alone must not be taken for an empty
        // document.
        EXPECT_EQ("", transcoder->ToUtf8(nullptr, text, ec, ""));
        EXPECT_EQ(transcoderCode(-1), ec);
        // The overload taking the text gives it back unchanged, mark and blanks included.
        EXPECT_EQ(text, transcoder->ToUtf8(nullptr, std::string(text), ec, ""));
        EXPECT_EQ(SUCCESS, ec);
    }
}

TEST(XmlTranscoder, ConvertsUtf16AndUcs4) {
    // 𝄞 lies above U+FFFF, so it takes a surrogate pair in UTF-16 but a single unit in UCS-4. The
    // declaration says UTF-16 in the UCS-4 samples as well, so the encoding has to be recognised
    // from the bytes themselves.
    const std::string text = u8"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>Ωμέγα 𝄞</a>";
    // One result fits all samples: the byte order mark is gone, the declaration is rewritten, and
    // the odd trailing byte is dropped even under Stop.
    const std::string expected = u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Ωμέγα 𝄞</a>";
    const struct {
        const char* what;
        std::string bytes;
    } samples[] = {
        {"UTF-16LE with mark", withMark("\xFF\xFE", iconvFromUtf8(text, "UTF-16LE"))},
        {"UTF-16BE", iconvFromUtf8(text, "UTF-16BE")},
        {"UTF-16BE with mark and an odd byte", withMark("\xFE\xFF", iconvFromUtf8(text, "UTF-16BE")) + "x"},
        {"UCS-4BE", iconvFromUtf8(text, "UCS-4")},
        {"UCS-4LE with mark", std::string("\xFF\xFE\x00\x00", 4) + iconvFromUtf8(text, "UCS-4LE")},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.what);
        for (auto policy : {XmlTranscoder::Skip, XmlTranscoder::Stop}) {
            Outcome outcome = toUtf8(policy, sample.bytes, "windows-1251"); // the override plays no part
            EXPECT_EQ(SUCCESS, outcome.ec);
            EXPECT_EQ(expected, outcome.text);
        }
    }
    // An unpaired surrogate is dropped or fatal.
    const std::string broken = withMark("\xFF\xFE", iconvFromUtf8("<a>", "UTF-16LE")) + std::string("\x00\xD8", 2) +
                               iconvFromUtf8("b</a>", "UTF-16LE");
    EXPECT_EQ("<a>b</a>", toUtf8(XmlTranscoder::Skip, broken).text);
    Outcome strict = toUtf8(XmlTranscoder::Stop, broken);
    EXPECT_EQ(transcoderCode(1), strict.ec);
    EXPECT_EQ("", strict.text);
    // Big-endian 00 11 00 00 is 0x110000, one past the last code point U+10FFFF. The declaration
    // names no encoding, and the expected text shows that none is added.
    const std::string outOfRange = iconvFromUtf8("<?xml a='b'?><a>", "UCS-4") + std::string("\x00\x11\x00\x00", 4) +
                                   iconvFromUtf8("</a>", "UCS-4");
    EXPECT_EQ("<?xml a='b'?><a></a>", toUtf8(XmlTranscoder::Skip, outOfRange).text);
    EXPECT_EQ(transcoderCode(1), toUtf8(XmlTranscoder::Stop, outOfRange).ec);
}

TEST(XmlTranscoder, ReportsFailures) {
    // Codes are those described in NamesItsErrors: 1 unconvertible data, 2 unsupported charset, 4
    // no XML header. In the last case the reported offset 4 does not count the two leading blanks:
    // <a> takes bytes 1 to 3, and 0xC0 is byte 4.
    const struct {
        const char* what;
        std::string bytes;
        int code;
        const char* debugLine; // logged at DEBUG, or ""
    } cases[] = {
        {"empty", "", 4, ""},
        {"plain text", "just text", 4, ""},
        {"a mark alone", "\xEF\xBB\xBF", 4, ""},
        {"too short after blanks", "  <a>", 4, ""},
        {"EBCDIC", "\x4C\x6F\xA7\x94\x93\x40\x89\x95", 2, ""},
        {"unknown charset", "<?xml version=\"1.0\" encoding=\"x-orlan-none\"?><a/>", 2,
         "XmlTranscoder: charset x-orlan-none is not supported by the system"},
        {"byte outside the charset", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xE9</a>", 1,
         "XmlTranscoder: conversion from US-ASCII to UTF-8 has failed"},
        {"illegal UTF-8", "  <a>\xC0\x80</a>", 1, "XmlTranscoder::validateUtf8 detected illegal sequence at offset 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new logger for each case, since the number of lines is checked below.
        OrlanTest::RecordingLogger logger;
        Outcome outcome = toUtf8(XmlTranscoder::Stop, c.bytes, "", &logger);
        EXPECT_EQ(transcoderCode(c.code), outcome.ec);
        EXPECT_EQ("", outcome.text);
        if (*c.debugLine != '\0') {
            // ASSERT rather than EXPECT, because reading entry 0 of an empty log would be
            // undefined behaviour.
            ASSERT_EQ(1u, logger.entries().size());
            EXPECT_EQ(QRN8::LOG_LEVEL_DEBUG, logger.entries()[0].level);
            EXPECT_EQ(c.debugLine, logger.entries()[0].text);
        } else {
            EXPECT_EQ(0u, logger.entries().size());
        }
    }
    // Skipping drops what it cannot convert.
    Outcome skipped = toUtf8(XmlTranscoder::Skip, "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xE9</a>");
    EXPECT_EQ(SUCCESS, skipped.ec);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a></a>", skipped.text);
    // A logger that admits only errors gets none of these lines.
    OrlanTest::RecordingLogger quiet(QRN8::LOG_LEVEL_ERROR);
    toUtf8(XmlTranscoder::Stop, "<a>\xC0\x80</a>", "", &quiet);
    EXPECT_EQ(0u, quiet.entries().size());
}

TEST(XmlTranscoder, WarnsOfAMarkThatContradictsTheOverride) {
    OrlanTest::RecordingLogger logger;
    Outcome outcome = toUtf8(XmlTranscoder::Skip, "\xEF\xBB\xBF<a>\xC3\xA9</a>", "ISO-8859-1", &logger);
    EXPECT_EQ(SUCCESS, outcome.ec);
    // Under ISO-8859-1 each byte is one character, so 0xC3 0xA9 becomes Ã© and not é. The mark is
    // removed, not converted into characters.
    EXPECT_EQ(u8"<a>Ã©</a>", outcome.text); // the override still applies
    ASSERT_EQ(1u, logger.entries().size());
    EXPECT_EQ(QRN8::LOG_LEVEL_WARNING, logger.entries()[0].level);
    EXPECT_EQ("XmlTranscoder: UTF-8 BOM deteced while overrideXmlDeclEncoding=ISO-8859-1", logger.entries()[0].text);
}

TEST(XmlTranscoder, ReadsFiles) {
    TempFolder dir("repo");
    auto transcoder = CreateSimpleXmlTranscoder(XmlTranscoder::Stop);
    boost::system::error_code ec;
    // The path type selects the overload that reads a file; a plain string would be taken as the
    // document itself.
    std::string converted = transcoder->ToUtf8(
        nullptr, boost::filesystem::path(dir.write("cp1251.xml", iconvFromUtf8(CYRILLIC, "WINDOWS-1251"))), ec, "");
    EXPECT_EQ(SUCCESS, ec);
    EXPECT_EQ(CYRILLIC_UTF8, converted);
    // Reading from a file, correct UTF-8 comes back in full with success, not as an empty result
    // with code -1: the caller holds no text of its own to fall back on.
    EXPECT_EQ(CYRILLIC_UTF8,
              transcoder->ToUtf8(nullptr, boost::filesystem::path(dir.write("u.xml", CYRILLIC_UTF8)), ec, ""));
    EXPECT_EQ(SUCCESS, ec);
    EXPECT_EQ("", transcoder->ToUtf8(nullptr, boost::filesystem::path(dir.path() + "/absent.xml"), ec, ""));
    // An absent file gives the same code 4 as empty input, so the code does not tell the two
    // apart.
    EXPECT_EQ(transcoderCode(4), ec);
}

TEST(XmlTranscoder, NamesItsErrors) {
    const boost::system::error_category& category = XmlTranscoder::GetErrorCategory();
    EXPECT_STREQ("QRN8::Utility::XmlTranscoder error", category.name());
    EXPECT_EQ("Unconvertable character found. Specified encoding does not match the actual XML data",
              category.message(1));
    EXPECT_EQ("System does not currently support specified charset", category.message(2));
    EXPECT_EQ("Failed to read XML file", category.message(3));
    EXPECT_EQ("Failed to find XML header", category.message(4));
    EXPECT_EQ("Optimization: input XML is already properly encoded, return value left empty to avoid unnecessary "
              "copying",
              category.message(-1));
    // 5 stands for any number without a message of its own.
    EXPECT_EQ("Unexpected error", category.message(5));
    // Categories are compared by identity, so the function must return the same object on each
    // call or equal codes would differ.
    EXPECT_EQ(&category, &XmlTranscoder::GetErrorCategory());
}

TEST(Unicode, NormalizesAndMapsCase) {
    // The ligature and the circled digit turn into plain characters only under compatibility
    // normalization; the next line shows that a letter and its combining accent are also composed
    // into one character.
    EXPECT_EQ("fi", NormalizeUtf(u8"ﬁ"));
    EXPECT_EQ(u8"é", NormalizeUtf(u8"e\u0301"));
    EXPECT_EQ("1", NormalizeUtf(std::string(u8"①")));
    // Changing case normalizes too: the ligature is already lower case, yet it comes out as two
    // letters.
    EXPECT_EQ("fi", UtfToLower(u8"ﬁ"));
    EXPECT_EQ(u8"привет, мир", UtfToLower(std::string(u8"ПРИВЕТ, МИР")));
    // Upper-casing can lengthen a text: ß becomes SS, so six letters give seven.
    EXPECT_EQ("STRASSE", UtfToUpper(u8"straße"));
    EXPECT_EQ(u8"ΩΜΈΓΑ", UtfToUpper(std::string(u8"ωμέγα")));
    // The cast selects the const char* overload, for which null counts as empty text.
    EXPECT_EQ("", NormalizeUtf(static_cast<const char*>(nullptr)));
}

TEST(Unicode, UsesAUtf8Locale) {
    // use_facet throws std::bad_cast if the locale carries no Boost.Locale info facet, which would
    // fail the test as well.
    EXPECT_TRUE(std::use_facet<boost::locale::info>(GetUtfLocale()).utf8());
    EXPECT_EQ(&GetUtfLocale(), &GetUtfLocale());
    OrlanTest::RecordingLogger logger;
    // With a usable locale the check logs nothing, and it accepts a null logger.
    CheckUtfLocale(&logger);
    CheckUtfLocale(nullptr);
    EXPECT_EQ(0u, logger.entries().size());
}

TEST(Unicode, FindsIllegalUtf8Sequences) {
    const struct {
        std::string bytes;
        // Counted from 1; 0xFFFFFFFF means that no illegal sequence was found. A byte that cannot
        // start a sequence (0x80, 0xC0, 0xF5) is reported itself, and so is a wrong continuation
        // byte (0x28). Surrogates, overlong forms and values above U+10FFFF are reported at the
        // last byte of their sequence: E0 80 AF gives 3. A sequence cut short gives the last byte
        // present: E2 82 gives 2.
        unsigned int offset;
    } cases[] = {
        {"", 0xFFFFFFFFu},       {u8"aé€𝄞", 0xFFFFFFFFu}, {"abc\x80", 4},           {"\xE2\x82", 2},
        {"\xC0\x80", 1},         {"\xED\xA0\x80\x41", 3}, {"a\xF5\x80\x80\x80", 2}, {"\xE2\x28\xA1", 2},
        {"\xF4\x90\x80\x80", 4}, {"\xE0\x80\xAF", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.offset, FindIllegalUtf8Sequence(c.bytes.data(), static_cast<unsigned int>(c.bytes.size())))
            << testing::PrintToString(c.bytes);
}

namespace {

// XPath 1.0 matches unprefixed names only in no namespace, so the elements need the prefix t.
// Leaving out the declaration, indentation and the t namespace removes differences in form between
// two processors, whose outputs are compared byte for byte. boolean(@obsolete) tests whether the
// attribute is present, not its value.
const std::string MODELS_XSL = std::string(R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:t=")") +
                               QRN8::GDRV::TYPES_NAMESPACE_URI + R"(" exclude-result-prefixes="t">
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes" indent="no"/>
  <xsl:template match="/">
    <models driver="{t:repository/t:driver/@name}"><xsl:for-each select="//t:model">
      <model brand="{t:brand}" obsolete="{boolean(@obsolete)}"><xsl:value-of select="t:name"/></model>
    </xsl:for-each></models>
  </xsl:template>
</xsl:stylesheet>)";

const std::string TEXT_XSL = R"xsl(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/">count=<xsl:value-of select="count(//*)"/></xsl:template>
</xsl:stylesheet>)xsl";

// Compares just the beginning of the message, leaving the details after it free to vary. An
// exception of another type is not caught here and fails the test through the framework.
void expectFailure(const std::function<void()>& action, const std::string& start) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected one beginning with " << start;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(0u, std::string(e.what()).find(start)) << e.what();
    }
}

} // namespace

TEST(XsltProcessor, TransformsLikeXsltproc) {
    TempFolder dir("repo");
    std::string stylesheet = dir.write("models.xsl", MODELS_XSL);
    std::string document = RepositoryTest::dataFile("full.rep");
    if (!OrlanTest::haveProgram("xsltproc"))
        FAIL() << "xsltproc not found: install the Debian package xsltproc";
    const OrlanTest::CommandResult xsltproc = OrlanTest::runCommand({"xsltproc", "--nonet", stylesheet, document},
                                                                    OrlanTest::CommandOutput::StandardOutputOnly);
    ASSERT_EQ(0, xsltproc.status);
    const std::string& reference = xsltproc.output;
    // Makes sure that the reference holds real fixture data; otherwise two empty results could
    // agree and prove nothing.
    ASSERT_NE(std::string::npos, reference.find(u8"Рекордер-8"));

    // Stylesheet and document are both given as paths here and both as text below, so the two
    // pairs of overloads are held to the same reference.
    auto fromFile = CreateXmlXsltProcessor(boost::filesystem::path(stylesheet));
    EXPECT_EQ(reference, fromFile->Transform(boost::filesystem::path(document)));
    auto fromText = CreateXmlXsltProcessor(MODELS_XSL);
    EXPECT_EQ(reference, fromText->Transform(RepositoryTest::readFile(document)));
    EXPECT_EQ(reference, fromText->Transform(RepositoryTest::readFile(document))); // compiled once, used again
}

TEST(XsltProcessor, ReturnsTextOutputExactly) {
    // Three elements, a, b and c, give 3. The comparison is exact, so an added XML declaration or
    // final newline would fail it.
    EXPECT_EQ("count=3", CreateXmlXsltProcessor(TEXT_XSL)->Transform(std::string("<a><b/><c/></a>")));
}

TEST(XsltProcessor, ReportsStylesheetsThatDoNotCompile) {
    TempFolder dir("repo");
    const std::string unknownInstruction = R"(<xsl:stylesheet version="1.0" )"
                                           R"(xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
                                           R"(<xsl:template match="/"><xsl:bogus/></xsl:template></xsl:stylesheet>)";
    // Nothing at all, markup cut short, and well-formed XML with an instruction XSLT does not
    // know. Each must fail when the processor is created, before any document is seen.
    for (std::string stylesheet : {std::string(""), std::string("<xsl:stylesheet"), unknownInstruction}) {
        SCOPED_TRACE(stylesheet);
        expectFailure([&] { CreateXmlXsltProcessor(stylesheet); }, "Failed to compile XSLT");
    }
    expectFailure([&] { CreateXmlXsltProcessor(boost::filesystem::path(dir.path() + "/absent.xsl")); },
                  "Failed to compile XSLT");
}

TEST(XsltProcessor, StaysUsableAfterABadDocument) {
    TempFolder dir("repo");
    auto processor = CreateXmlXsltProcessor(TEXT_XSL);
    // The mismatched tags fail in parsing, the absent file below in opening; both must surface
    // with the same message prefix.
    expectFailure([&] { processor->Transform(std::string("<a><b></a>")); }, "XSLT transformation has failed");
    expectFailure([&] { processor->Transform(boost::filesystem::path(dir.path() + "/absent.xml")); },
                  "XSLT transformation has failed");
    // The compiled stylesheet must survive both failures, since the same processor is used again.
    EXPECT_EQ("count=1", processor->Transform(std::string("<a/>")));
}

TEST(XsltProcessor, InitialisesXalanAgainAfterTheLastProcessorWent) {
    {
        // Two processors overlap, so destroying one must not shut down what the other still uses;
        // the closing brace ends both and leaves none alive.
        auto first = CreateXmlXsltProcessor(TEXT_XSL);
        auto second = CreateXmlXsltProcessor(TEXT_XSL);
    }
    auto third = CreateXmlXsltProcessor(TEXT_XSL);
    EXPECT_EQ("count=2", third->Transform(std::string("<a><b/></a>")));
    // Destroyed by hand so that the loader below starts with no processor alive.
    third.reset();
    // The Xerces-C platform the processors shared with the loader is back, too.
    QRN8::GDRV::RepoLoader loader(nullptr);
    QRN8::GDRV::DriverInfo info;
    EXPECT_EQ(0, loader.load(RepositoryTest::dataFile("full.rep").c_str(), info));
    // Created while the loader still exists, so a processor must also be able to start and end
    // beside it.
    EXPECT_EQ("count=1", CreateXmlXsltProcessor(TEXT_XSL)->Transform(std::string("<a/>")));
}
