#include "document/document.h"

#include <gtest/gtest.h>

namespace tarnwick::document {
namespace {

// A decoding failure is recorded with EXPECT, which does not end the test, so the caller carries
// on with the document as decoding left it. The message carries the input because the failure is
// reported at this helper and not at the calling test.
Document Decoded(std::string_view text) {
  Document doc;
  auto r = json::Decode(text, doc);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message);
  return doc;
}

// Reduces a document to the operations of its single copy, as JSON. Any other number of copies
// gives a text such as "copies: 0", which equals no expected array, so the comparison fails and
// shows the count instead of indexing a missing copy.
std::string OpsJson(const NormalizedDocument& normal) {
  const Document doc = normal.ToDocument();
  if (doc.copies.size() != 1) return "copies: " + std::to_string(doc.copies.size());
  return json::Dump(json::ToValue(doc.copies[0]).at("ops"));
}

// Zero or absent means unset. A width of 60 gives the 58mm class and 61 gives 80mm; 94 is still
// 80mm and 95 is 4x6in; 179 is 4x6in and 180 is a4. The given width itself is kept, so 95 does not
// become 102. A margin above 20 is cut to 20 and a negative one takes the class default, 3 on
// 4x6in and 2 elsewhere. A font size outside 8 to 24 goes to 12, not to the nearer bound: 25 gives
// 12, not 24.
TEST(Normalize, FillsDefaultsAndClamps) {
  struct Case {
    const char* input;
    const char* size;
    // The expected values in the order of the columns below; cpl is compared with chars_per_line,
    // which follows the paper class (32, 48 or 64) unless the input sets it, as the 40 in the last
    // row does.
    std::int64_t width, height, margin, font, cpl;
  } cases[] = {
      {R"({})", "80mm", 80, 0, 2, 12, 48},
      {R"({"paper_size":"4x6in"})", "4x6in", 102, 152, 3, 12, 64},
      {R"({"paper_size":"a4"})", "a4", 210, 0, 2, 12, 64},
      {R"({"paper_size":"58mm"})", "58mm", 58, 0, 2, 12, 32},
      {R"({"paper_size":"80mm"})", "80mm", 80, 0, 2, 12, 48},
      // Width alone picks the class at the boundaries.
      {R"({"paper_width_mm":95})", "4x6in", 95, 152, 3, 12, 64},
      {R"({"paper_width_mm":94})", "80mm", 94, 0, 2, 12, 48},
      {R"({"paper_width_mm":180})", "a4", 180, 0, 2, 12, 64},
      {R"({"paper_width_mm":179})", "4x6in", 179, 152, 3, 12, 64},
      {R"({"paper_width_mm":60})", "58mm", 60, 0, 2, 12, 32},
      {R"({"paper_width_mm":61})", "80mm", 61, 0, 2, 12, 48},
      {R"({"paper_width_mm":-3})", "80mm", 80, 0, 2, 12, 48},
      // Unknown classes keep their name and get the 80 mm width.
      {R"({"paper_size":"letter"})", "letter", 80, 0, 2, 12, 48},
      {R"({"paper_size":"4X6IN"})", "4X6IN", 80, 0, 2, 12, 48},
      {R"({"paper_size":"4x6in","paper_height_mm":100})", "4x6in", 102, 100, 3, 12, 64},
      {R"({"paper_size":"a4","paper_height_mm":-1})", "a4", 210, -1, 2, 12, 64},
      {R"({"margin_mm":-5})", "80mm", 80, 0, 2, 12, 48},
      {R"({"paper_size":"4x6in","margin_mm":-5})", "4x6in", 102, 152, 3, 12, 64},
      {R"({"margin_mm":25})", "80mm", 80, 0, 20, 12, 48},
      {R"({"margin_mm":20})", "80mm", 80, 0, 20, 12, 48},
      {R"({"margin_mm":1})", "80mm", 80, 0, 1, 12, 48},
      {R"({"font_size_px":7})", "80mm", 80, 0, 2, 12, 48},
      {R"({"font_size_px":25})", "80mm", 80, 0, 2, 12, 48},
      {R"({"font_size_px":8})", "80mm", 80, 0, 2, 8, 48},
      {R"({"font_size_px":24})", "80mm", 80, 0, 2, 24, 48},
      {R"({"chars_per_line":40,"paper_width_mm":58})", "58mm", 58, 0, 2, 12, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Document once = Normalize(Decoded(c.input)).ToDocument();
    EXPECT_EQ(once.paper_size, c.size);
    EXPECT_EQ(once.paper_width_mm, c.width);
    EXPECT_EQ(once.paper_height_mm, c.height);
    EXPECT_EQ(once.margin_mm, c.margin);
    EXPECT_EQ(once.font_size_px, c.font);
    EXPECT_EQ(once.chars_per_line, c.cpl);
    // No row sets a locale or copies, so these two checks hold for the whole table: an empty
    // locale becomes "en", and no copy is invented.
    EXPECT_EQ(once.locale, "en");
    EXPECT_TRUE(once.copies.empty());
    // A second pass must change nothing. The margin of 25, for example, is 20 after the first pass
    // and has to stay 20 after the next.
    EXPECT_EQ(Normalize(once).ToDocument(), once) << "not idempotent";
  }
}

// Values that are set pass through: version 7 is not reset, "zh" does not become "en", and copy
// index 0 stays 0 although the builders number their copy 1. The unknown operation has to survive
// as well, or the copies would differ.
TEST(Normalize, KeepsVersionLocaleAndCopies) {
  const Document doc =
      Decoded(R"({"version":7,"locale":"zh","copies":[{"copy_index":0,"ops":[{"op":"bogus"}]}]})");
  const Document n = Normalize(doc).ToDocument();
  EXPECT_EQ(n.version, 7);
  EXPECT_EQ(n.locale, "zh");
  EXPECT_EQ(n.copies, doc.copies);
}

// Each kind keeps exactly the fields its placement reads, so the JSON form comes back whole; a
// field of another kind is dropped, and names match exactly.
TEST(Normalize, DecodesEachOperationIntoItsRecord) {
  // One string serves as input and expected output, so its keys must stand in the encoder's order
  // and its defaults must be written out: a text without "align" would come back with
  // "align":"left" and no longer match.
  const std::string ops =
      R"([{"op":"text","text":"Hi","align":"right","scale":"2x1","bold":true,"invert":true,)"
      R"("underline":true,"box":true},)"
      R"({"op":"columns","left":"L","right":"R","scale":"1x2","bold":true,"invert":true,)"
      R"("underline":true},)"
      R"({"op":"divider","pattern":"stars"},{"op":"spacer","lines":3},)"
      R"({"op":"barcode","align":"center","value":"TK-1","caption":"c","size":"lg"},)"
      R"({"op":"qr","align":"right","value":"https://x","caption":"q","size":"sm"},)"
      R"({"op":"image","align":"center","url":"https://x/l.png","max_width_pct":50,)"
      R"("max_height_px":80},)"
      R"({"op":"feed_cut"},{"op":"Text"},{"op":"bogus"}])";
  const NormalizedDocument n =
      Normalize(Decoded(R"({"copies":[{"copy_index":1,"ops":)" + ops + "}]}"));
  EXPECT_EQ(OpsJson(n), ops);
  const std::vector<PrintOp>& typed = n.Copies().at(0).ops;
  // ASSERT stops the test here, since the indexes below would run past the end of a shorter
  // vector. The count of ten includes the two unknown operations, which keep their places.
  ASSERT_EQ(typed.size(), 10u);
  EXPECT_TRUE(std::holds_alternative<OpQr>(typed[5]));
  EXPECT_TRUE(std::holds_alternative<OpFeedCut>(typed[7]));
  // "Text" is not "text", so it becomes an OpUnknown; the record keeps the name, which lets the
  // JSON above come back unchanged.
  EXPECT_EQ(std::get<OpUnknown>(typed[8]).name, "Text");

  const NormalizedDocument stray = Normalize(Decoded(
      R"({"copies":[{"ops":[{"op":"divider","pattern":"double","text":"x","lines":2}]}]})"));
  EXPECT_EQ(OpsJson(stray), R"([{"op":"divider","pattern":"double"}])");
}

// Keywords are decoded once, exactly and case-sensitively; anything else is the default, and the
// paper keeps its name while it is laid out by its class.
TEST(Normalize, DecodesKeywordsOnce) {
  // The two texts use the same keywords in different letter case. The second proves that the
  // keywords are read at all, so the defaults found in the first come from the mismatch.
  const NormalizedDocument n = Normalize(
      Decoded(R"({"paper_size":"A4","copies":[{"ops":[)"
              R"({"op":"text","text":"a","align":"Center","scale":"2X2"},)"
              R"({"op":"text","text":"b","align":"center","scale":"2x2"},)"
              R"({"op":"divider","pattern":"Stars"},{"op":"qr","value":"v","size":"LG"}]}]})"));
  EXPECT_EQ(n.Paper().paper_size, "A4");
  // Name and class part here: "A4" does not match "a4", so the paper is laid out as an 80 mm roll,
  // and the width of 80 below follows from that.
  EXPECT_EQ(n.Paper().paper_class, PaperClass::Roll80);
  EXPECT_EQ(n.Paper().paper_width_mm, 80);
  const std::vector<PrintOp>& ops = n.Copies().at(0).ops;
  EXPECT_EQ(std::get<OpText>(ops[0]).align, Align::Left);
  EXPECT_EQ(std::get<OpText>(ops[0]).scale, Scale::Normal);
  EXPECT_EQ(std::get<OpText>(ops[1]).align, Align::Center);
  EXPECT_EQ(std::get<OpText>(ops[1]).scale, Scale::Double);
  EXPECT_EQ(std::get<OpDivider>(ops[2]).pattern, RulePattern::Dashed);
  EXPECT_EQ(std::get<OpQr>(ops[3]).size, SymbolSize::Medium);
  // The first element spells out std::pair because the element type of the list is deduced from
  // it; the braced pairs after it convert to that type.
  for (const auto& [name, paper] : {std::pair{"58mm", PaperClass::Roll58},
                                    {"4x6in", PaperClass::Label4x6},
                                    {"a4", PaperClass::A4},
                                    {"", PaperClass::Roll80}}) {
    // Only the name is set, so the width is 0 and cannot influence the class.
    Document doc;
    doc.paper_size = name;
    EXPECT_EQ(Normalize(doc).Paper().paper_class, paper) << name;
  }
  Document wide;
  wide.paper_width_mm = 200;  // no name: the class and its name follow the width
  EXPECT_EQ(Normalize(wide).Paper().paper_class, PaperClass::A4);
  EXPECT_EQ(Normalize(wide).Paper().paper_size, "a4");
}

// Surrounding spaces and line endings are ignored when a line's kind is decided, but a text keeps
// its leading spaces: "  ======  \r\n" is a divider, while "  2x  Latte\r\r\n" loses only its line
// ending. A divider needs six or more of one character and nothing else, and a cut marker counts
// only when it is alone on its line.
TEST(FallbackDocument, TurnsLinesIntoOperations) {
  // The two halves of a plain text operation; a row puts the quoted line between them. Flags such
  // as bold are absent because unset ones are not written.
  const std::string text = R"({"op":"text","text":)";
  const std::string left = R"(,"align":"left","scale":"1x1"})";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string ops;
  } cases[] = {
      {"five dashes are text", {"-----"}, "[" + text + R"("-----")" + left + "]"},
      {"six dashes are a dashed divider", {"------"}, R"([{"op":"divider","pattern":"dashed"}])"},
      {"equals with spaces are a double divider",
       {"  ======  \r\n"},
       R"([{"op":"divider","pattern":"double"}])"},
      {"a dash among equals is text", {"===-==="}, "[" + text + R"("===-===")" + left + "]"},
      {"only spaces is a spacer", {"    "}, R"([{"op":"spacer","lines":1}])"},
      {"only CR LF is a spacer", {"\r\n"}, R"([{"op":"spacer","lines":1}])"},
      {"the cut marker with spaces is dropped",
       {" [--- CUT ---] ", "x"},
       "[" + text + R"("x")" + left + "]"},
      {"leading and inner spaces are kept",
       {"  2x  Latte\r\r\n"},
       "[" + text + R"("  2x  Latte")" + left + "]"},
      {"a marker inside text is plain text",
       {"a [--- CUT ---] b"},
       "[" + text + R"("a [--- CUT ---] b")" + left + "]"},
      {"order is kept",
       {"A", "", "======"},
       "[" + text + R"("A")" + left +
           R"(,{"op":"spacer","lines":1},{"op":"divider","pattern":"double"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpsJson(BuildFallbackDocument(c.lines, "80mm", 80, "en")), c.ops);
  }
}

// A document with nothing to print gets a title instead of an empty list of operations. Lines that
// are only cut markers are dropped, so the second input ends up like the first.
TEST(FallbackDocument, EmptyInputGetsTitleLine) {
  const std::string title =
      R"([{"op":"text","text":"Tarnwick Order","align":"center","scale":"1x2","bold":true}])";
  for (const auto& lines : {std::vector<std::string>{},
                            std::vector<std::string>{"[--- CUT ---]", "  [--- CUT ---]\n"}}) {
    SCOPED_TRACE(lines.size());
    EXPECT_EQ(OpsJson(BuildFallbackDocument(lines, "58mm", 58, "de")), title);
  }
}

// The builder is given only a name, a width and a locale. The height of 152, margin of 3 and 64
// characters show that its result has been through Normalize.
TEST(FallbackDocument, CarriesPaperAndIsNormalised) {
  const Document doc = BuildFallbackDocument({"x"}, "4x6in", 102, "en").ToDocument();
  EXPECT_EQ(doc.version, 1);
  EXPECT_EQ(doc.paper_size, "4x6in");
  EXPECT_EQ(doc.paper_width_mm, 102);
  EXPECT_EQ(doc.paper_height_mm, 152);
  EXPECT_EQ(doc.margin_mm, 3);
  EXPECT_EQ(doc.font_size_px, 12);
  EXPECT_EQ(doc.chars_per_line, 64);
  ASSERT_EQ(doc.copies.size(), 1u);
  EXPECT_EQ(doc.copies[0].copy_index, 1);

  // An empty name, a zero width and an empty locale count as unset and get the same defaults as an
  // empty JSON object.
  const Document blank = BuildFallbackDocument({"x"}, "", 0, "").ToDocument();
  EXPECT_EQ(blank.paper_size, "80mm");
  EXPECT_EQ(blank.paper_width_mm, 80);
  EXPECT_EQ(blank.locale, "en");
  EXPECT_EQ(Normalize(blank).ToDocument(), blank);
}

// Both length and content count: five dashes are too few, and the seven characters of "--- ---"
// fail on the space. The empty string has to fail on length, since a check of its characters alone
// would find no mismatch.
TEST(RepeatedChar, NeedsSixOfTheSameCharacter) {
  EXPECT_TRUE(IsRepeatedChar("------", '-'));
  EXPECT_TRUE(IsRepeatedChar("==========", '='));
  EXPECT_FALSE(IsRepeatedChar("-----", '-'));
  EXPECT_FALSE(IsRepeatedChar("------", '='));
  EXPECT_FALSE(IsRepeatedChar("--- ---", '-'));
  EXPECT_FALSE(IsRepeatedChar("", '-'));
}

// Fixes the wording, order and keywords of the hardware test page. Inserting or moving an
// operation also affects the next test, which finds its rows by position.
TEST(LocalTestDocument, HoldsTheTwentyOneOperations) {
  const Document doc = BuildLocalTestDocument("Zebra ZD421", "uid-42").ToDocument();
  EXPECT_EQ(doc.version, 1);
  EXPECT_EQ(doc.paper_size, "4x6in");
  EXPECT_EQ(doc.paper_width_mm, 102);
  EXPECT_EQ(doc.paper_height_mm, 152);
  EXPECT_EQ(doc.margin_mm, 3);
  EXPECT_EQ(doc.font_size_px, 12);
  EXPECT_EQ(doc.chars_per_line, 64);
  EXPECT_EQ(doc.locale, "en");
  ASSERT_EQ(doc.copies.size(), 1u);
  EXPECT_EQ(doc.copies[0].copy_index, 1);
  EXPECT_EQ(Normalize(doc).ToDocument(), doc);

  // The normalised form spells every keyword out, defaults included.
  const std::vector<std::string> want = {
      R"j({"op":"text","text":"PACKING SLIP · TEST","align":"center","scale":"2x2","bold":true,"invert":true})j",
      R"j({"op":"spacer","lines":1})j",
      R"j({"op":"text","text":"Tarnwick Windows Driver (GDI) Mode","align":"center","scale":"1x1","bold":true})j",
      R"j({"op":"text","text":"4x6 Rollo / Munbyn / Zebra / A4 Ready","align":"center","scale":"1x1"})j",
      R"j({"op":"divider","pattern":"double"})j",
      R"j({"op":"columns","left":"Printer:","right":"Zebra ZD421","scale":"1x1","bold":true})j",
      R"j({"op":"columns","left":"Agent UID:","right":"uid-42","scale":"1x1"})j",
      R"j({"op":"columns","left":"Unicode:","right":"EUR € · Café · 中文 · 日本語","scale":"1x1"})j",
      R"j({"op":"divider","pattern":"dashed"})j",
      R"j({"op":"columns","left":"QTY  ITEM","right":"SKU","scale":"1x1","bold":true})j",
      R"j({"op":"divider","pattern":"dashed"})j",
      R"j({"op":"columns","left":"[ ] 2x Artisan Coffee Beans (500g)","right":"COF-500","scale":"1x1","bold":true})j",
      R"j({"op":"text","text":"    Grind: Espresso · Roast: Medium","align":"left","scale":"1x1"})j",
      R"j({"op":"columns","left":"[ ] 1x Ceramic Pour-Over Dripper","right":"DRP-01","scale":"1x1","bold":true})j",
      R"j({"op":"divider","pattern":"dashed"})j",
      R"j({"op":"text","text":" CUSTOMER NOTE ","align":"left","scale":"1x1","bold":true,"invert":true})j",
      R"j({"op":"text","text":"Fragile item — please pack with bubble wrap \u0026 leave at front porch.","align":"left","scale":"1x1","bold":true})j",
      R"j({"op":"divider","pattern":"double"})j",
      R"j({"op":"barcode","align":"center","value":"TK-1024","caption":"ORDER #TK-1024","size":"md"})j",
      R"j({"op":"spacer","lines":1})j",
      R"j({"op":"qr","align":"center","value":"https://tarnwick.app","caption":"Tarnwick for WooCommerce","size":"sm"})j",
  };
  // The expected strings use the j delimiter because (500g) is followed by a quote, and that pair
  // would end a plain raw string early.
  const auto& ops = doc.copies[0].ops;
  // The loop indexes both lists with one counter, so a difference in length must stop the test
  // first.
  ASSERT_EQ(ops.size(), want.size());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    // The trace counts from 1 and the vector from 0: a failure traced as 6 is ops[5], the printer
    // row.
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(json::Encode(ops[i]), want[i]);
  }
  EXPECT_EQ(ops[20].value, kVendorURL);
}

// A printer name that is empty or only blanks is replaced, but any other is shown untrimmed, outer
// spaces included. The identifier gets no replacement: an empty one stays empty.
TEST(LocalTestDocument, PrinterNameAndUID) {
  struct Case {
    const char* printer;
    const char* uid;
    const char* shown_printer;
  } cases[] = {
      {"   ", "", "Windows Driver Printer"},
      {"", "u", "Windows Driver Printer"},
      {" Office Laser ", "  spaced  ", " Office Laser "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    const Document doc = BuildLocalTestDocument(c.printer, c.uid).ToDocument();
    const auto& ops = doc.copies[0].ops;
    EXPECT_EQ(ops[5].right, c.shown_printer);
    EXPECT_EQ(ops[6].right, c.uid);
  }
}

// The first operation sets every key at once, more than any one kind keeps. Normalize is left out
// on purpose, since it would drop the keys that a text does not use.
TEST(DocumentJSON, RoundTripsEveryKeyAndOmitsZeroes) {
  const std::string full =
      R"({"version":1,"paper_size":"80mm","paper_width_mm":80,"paper_height_mm":0,)"
      R"("margin_mm":2,"font_size_px":12,"chars_per_line":48,"locale":"en","copies":[)"
      R"({"copy_index":1,"ops":[{"op":"text","text":"a\nb","left":"L","right":"R",)"
      R"("align":"center","scale":"2x2","bold":true,"invert":true,"underline":true,"box":true,)"
      R"("pattern":"solid","lines":3,"value":"V","caption":"C","size":"lg",)"
      R"("url":"https://example.test/logo.png","max_width_pct":50,"max_height_px":90},)"
      R"({"op":""}]}]})";
  const Document doc = Decoded(full);
  ASSERT_EQ(doc.copies.size(), 1u);
  ASSERT_EQ(doc.copies[0].ops.size(), 2u);
  const IROp& op = doc.copies[0].ops[0];
  EXPECT_EQ(op.op, "text");
  // Inside the raw string the \n is two characters, a JSON escape; decoding turns it into the
  // single newline expected here.
  EXPECT_EQ(op.text, "a\nb");
  EXPECT_EQ(op.left, "L");
  EXPECT_EQ(op.right, "R");
  EXPECT_EQ(op.align, "center");
  EXPECT_EQ(op.scale, "2x2");
  EXPECT_TRUE(op.bold && op.invert && op.underline && op.box);
  EXPECT_EQ(op.pattern, "solid");
  EXPECT_EQ(op.lines, 3);
  EXPECT_EQ(op.value, "V");
  EXPECT_EQ(op.caption, "C");
  EXPECT_EQ(op.size, "lg");
  EXPECT_EQ(op.url, "https://example.test/logo.png");
  EXPECT_EQ(op.max_width_pct, 50);
  EXPECT_EQ(op.max_height_px, 90);
  // An operation with an empty name is kept in the list and equals a default one, not skipped.
  EXPECT_EQ(doc.copies[0].ops[1], IROp{});
  // Document and copy keys are always written; op keys only when set, except "op".
  EXPECT_EQ(json::Encode(doc), full);

  EXPECT_EQ(json::Encode(IROp{}), R"({"op":""})");
  EXPECT_EQ(json::Encode(Document{}),
            R"({"version":0,"paper_size":"","paper_width_mm":0,"paper_height_mm":0,)"
            R"("margin_mm":0,"font_size_px":0,"chars_per_line":0,"locale":"","copies":[]})");
}

// Decoding converts nothing: the string "80" is not a number, an object is not a list, "yes" is
// not a boolean and 1.5 is not a whole number. The last two inputs show that an error deep inside
// one operation fails the whole document.
TEST(DocumentJSON, RejectsWrongTypes) {
  for (const char* bad :
       {R"({"paper_width_mm":"80"})", R"({"copies":{}})",
        R"({"copies":[{"ops":[{"bold":"yes"}]}]})", R"({"copies":[{"ops":[{"lines":1.5}]}]})"}) {
    SCOPED_TRACE(bad);
    Document doc;
    EXPECT_FALSE(json::Decode(bad, doc).has_value());
  }
}

}  // namespace
}  // namespace tarnwick::document
