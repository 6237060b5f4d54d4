// The screen's live field: a published text reaches the cells whole, at the
// next batch or snapshot, in the order of the writes around it; a random
// mix of writes leaves what writing every cell at once leaves; and a reader
// on another thread never sees a torn text or one that was never published.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/files.h"
#include "pc/screen.h"
#include "support/fixtures.h"

namespace telward {
namespace {

// Each text as the line reader hands it out, from a file of the texts one
// to a line (none holds a CR or LF): what follows a line in the reader's
// block is its LF and the texts after it.
void read_as_lines(const std::vector<std::string>& texts,
                   const std::function<void(std::size_t, const LineView&)>& on_line) {
  support::ScratchDir dir;
  std::string content;
  for (const std::string& text : texts) content += text + "\n";
  support::write_file(dir / "LINES.TXT", content);
  LineReader reader(dir.path + "\\LINES.TXT");
  std::size_t index = 0;
  reader.for_each([&](const LineView& line) { on_line(index++, line); });
  reader.close();
  ASSERT_EQ(index, texts.size());
}

constexpr Cell blank{0x20, 0x0F};
constexpr std::uint8_t highlight = 0x0E;
constexpr int progress_row = 13, progress_column = 11, progress_width = 58;

std::vector<Cell> progress_front() {
  std::vector<Cell> front{blank};
  for (const char byte : std::string("Comparing 025551234 Against ")) front.push_back(Cell{static_cast<std::uint8_t>(byte), highlight});
  return front;
}

std::string row_text(const ScreenSnapshot& snapshot, int row, int column, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>(snapshot.cells[cell_index(row, column + i)].character));
  return text;
}

std::string progress_text(const std::string& line) {
  return " Comparing 025551234 Against " + line + std::string(progress_width - 29 - line.size(), ' ');
}

// Every length, up and then down (a short text after a long one keeps none
// of the long one's bytes), published as any text or, up to the padded
// capacity, as a padded one whose buffer goes on with other bytes.
TEST(LiveText, EveryLengthBothWaysComesBackWithoutTheBytesAroundIt) {
  const std::vector<std::pair<const char*, void (*)(LiveText&, const LineView&)>> ways = {
      {"any text", [](LiveText& live, const LineView& line) { ASSERT_TRUE(live.publish(line.text())); }},
      {"padded", [](LiveText& live, const LineView& line) {
         if (line.size() <= LiveText::padded_capacity)
           live.publish_padded(line);
         else
           ASSERT_TRUE(live.publish(line.text()));
       }},
  };
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= LiveText::capacity; ++size) sizes.push_back(size);
  for (std::size_t size = LiveText::capacity + 1; size-- > 0;) sizes.push_back(size);
  std::vector<std::string> texts;
  for (const std::size_t size : sizes) {
    std::string text(size, '#');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + (size + i) % 50);
    texts.push_back(text);
  }
  for (const auto& way : ways) {
    const char* const name = way.first;
    const auto publish = way.second;
    LiveText live;
    std::uint32_t known = live.count();
    LiveText::Bytes bytes;
    read_as_lines(texts, [&](std::size_t index, const LineView& line) {
      publish(live, line);
      ASSERT_EQ(live.read(known, bytes), static_cast<int>(line.size())) << name;
      EXPECT_EQ(std::string_view(bytes.data(), line.size()), texts[index]) << name << ", " << line.size() << " bytes";
    });
  }
}

// A reader marks the text asked for; publishing clears the mark.
TEST(LiveText, AReaderAsksForTheNextTextAndPublishingAnswers) {
  LiveText live;
  EXPECT_TRUE(live.asked()) << "nothing published yet";
  ASSERT_TRUE(live.publish("one"));
  EXPECT_FALSE(live.asked()) << "published, no one looked";
  std::uint32_t known = live.count();
  LiveText::Bytes bytes;
  EXPECT_EQ(live.read(known, bytes), -1) << "nothing new";
  EXPECT_TRUE(live.asked()) << "a look, even at nothing new, asks";
  ASSERT_TRUE(live.publish("two"));
  EXPECT_FALSE(live.asked());
  std::uint32_t none = 0;
  EXPECT_EQ(live.read(none, bytes, false), 3) << "the stop handler's look";
  EXPECT_TRUE(live.asked());
}

TEST(LiveText, EveryLengthComesBackWholeOnceAndTooLongIsRefused) {
  LiveText live;
  std::uint32_t known = live.count();
  LiveText::Bytes bytes;
  EXPECT_EQ(live.read(known, bytes), -1) << "nothing published yet";
  std::string previous;
  for (std::size_t size = 0; size <= LiveText::capacity; ++size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>('A' + (size + i) % 50));
    ASSERT_TRUE(live.publish(text));
    ASSERT_EQ(live.read(known, bytes), static_cast<int>(size));
    EXPECT_EQ(std::string(bytes.data(), size), text) << size << " bytes";
    EXPECT_EQ(live.read(known, bytes), -1) << "read twice";
    previous = text;
  }
  // A text one byte too long, taken from the middle of a longer buffer so
  // that reading past its end would show.
  const std::string longer(LiveText::capacity + 10, 'z');
  EXPECT_FALSE(live.publish(std::string_view(longer).substr(0, LiveText::capacity + 1)));
  EXPECT_EQ(live.read(known, bytes), -1) << "a refused text changes nothing";
  const std::string buffer = "0255512349999";
  ASSERT_TRUE(live.publish(std::string_view(buffer).substr(0, 9)));
  ASSERT_EQ(live.read(known, bytes), 9);
  EXPECT_EQ(std::string(bytes.data(), 9), "025551234");
}

TEST(LiveField, ASnapshotShowsTheLastTextPublishedBeforeIt) {
  Screen screen;
  const std::vector<Cell> front = progress_front();
  ScreenWrite(screen).live_field(progress_row, progress_column, front, "first", highlight, progress_width, blank);
  screen.take_snapshot();
  ASSERT_TRUE(LivePublisher(screen).publish("0299990000"));
  ASSERT_TRUE(LivePublisher(screen).publish("025551234"));
  const ScreenSnapshot seen = screen.take_snapshot();
  EXPECT_EQ(row_text(seen, progress_row, progress_column, progress_width), progress_text("025551234"));
  EXPECT_EQ(seen.damaged_rows, 1u << (progress_row - 1));
  // The same text again changes no cell and marks no row.
  ASSERT_TRUE(LivePublisher(screen).publish("025551234"));
  EXPECT_FALSE(screen.damaged());
  // The signal handler's copy, made without the lock, shows a text no one
  // has drawn yet.
  ASSERT_TRUE(LivePublisher(screen).publish("0311112222"));
  const ScreenCells unlocked = screen.cells_without_lock();
  ScreenSnapshot copy;
  copy.cells = unlocked;
  EXPECT_EQ(row_text(copy, progress_row, progress_column, progress_width), progress_text("0311112222"));
}

TEST(LiveField, WritesBeforeAndAfterAPublishKeepTheirOrder) {
  Screen screen;
  const std::vector<Cell> front = progress_front();
  ScreenWrite(screen).live_field(progress_row, progress_column, front, "", highlight, progress_width, blank);
  ASSERT_TRUE(LivePublisher(screen).publish("11111111111"));
  // A window over the field after the text: the window shows.
  ScreenWrite(screen).fill(12, 10, 14, 69, Cell{'#', 0x02});
  EXPECT_EQ(row_text(screen.peek_snapshot(), progress_row, progress_column, 3), "###");
  // A text after the window: the text shows over it.
  ASSERT_TRUE(LivePublisher(screen).publish("22222222222"));
  EXPECT_EQ(row_text(screen.peek_snapshot(), progress_row, progress_column, progress_width), progress_text("22222222222"));
}

TEST(LiveField, NoLiveFieldOrATextPastTheWidthIsNotPublished) {
  Screen screen;
  EXPECT_FALSE(LivePublisher(screen).publish("025551234")) << "no live field yet";
  const std::vector<Cell> front = progress_front();
  ScreenWrite(screen).live_field(progress_row, progress_column, front, "a", highlight, progress_width, blank);
  // The front takes 29 of the 58 cells: a text of 30 would run on past the
  // field, over cells a shorter text leaves alone.
  EXPECT_TRUE(LivePublisher(screen).publish(std::string(29, '8')));
  EXPECT_FALSE(LivePublisher(screen).publish(std::string(30, '9')));
  EXPECT_FALSE(LivePublisher(screen).publish(std::string(LiveText::capacity + 1, '9')));
  EXPECT_EQ(row_text(screen.peek_snapshot(), progress_row, progress_column, progress_width),
            progress_text(std::string(29, '8')));
  ASSERT_TRUE(LivePublisher(screen).publish("a"));
  // A front longer than a row, or a field off the screen, leaves no live
  // field: the text published before it is not drawn over it later.
  ASSERT_TRUE(LivePublisher(screen).publish("b"));
  ScreenWrite(screen).live_field(0, 1, front, "c", highlight, progress_width, blank);
  EXPECT_FALSE(LivePublisher(screen).publish("d"));
  const std::vector<Cell> long_front(screen_columns + 1, Cell{'f', 0x07});
  ScreenWrite(screen).live_field(2, 1, long_front, "e", highlight, 10, blank);
  EXPECT_FALSE(LivePublisher(screen).publish("g"));
  const ScreenSnapshot seen = screen.peek_snapshot();
  EXPECT_EQ(row_text(seen, progress_row, progress_column, progress_width), progress_text("b"));
  EXPECT_EQ(row_text(seen, 3, 1, 3), "fe ");
}

TEST(LiveField, APublisherKeepsTheRoomOfTheFieldItWasMadeFor) {
  Screen screen;
  const LivePublisher before_field(screen);
  EXPECT_FALSE(before_field.publish("")) << "made before the screen had a live field";
  EXPECT_FALSE(LivePublisher().publish("")) << "made for no screen";
  const std::vector<Cell> front = progress_front();
  ScreenWrite(screen).live_field(progress_row, progress_column, front, "a", highlight, progress_width, blank);
  const LivePublisher publisher(screen);
  // Every length up to the room the front leaves is published; one more is
  // refused and changes nothing.
  for (std::size_t size = 0; size <= 29; ++size) {
    const std::string text(size, static_cast<char>('a' + size % 26));
    ASSERT_TRUE(publisher.publish(text)) << size;
    EXPECT_EQ(row_text(screen.peek_snapshot(), progress_row, progress_column, progress_width), progress_text(text));
  }
  EXPECT_FALSE(publisher.publish(std::string(30, '9')));
  EXPECT_EQ(row_text(screen.peek_snapshot(), progress_row, progress_column, progress_width),
            progress_text(std::string(29, 'd')));
}

// The padded publish keeps the same room, whether it is wider than the two
// words it copies or narrower; what it refuses changes nothing.
TEST(LiveField, APaddedPublishKeepsTheRoomWideOrNarrow) {
  const std::vector<Cell> front = progress_front();
  for (const std::size_t room : {std::size_t{29}, std::size_t{16}, std::size_t{5}, std::size_t{0}}) {
    Screen screen;
    ScreenWrite(screen).live_field(progress_row, progress_column, front, "a", highlight,
                                   static_cast<int>(front.size() + room), blank);
    const LivePublisher publisher(screen);
    std::string last = "a";
    std::vector<std::string> texts;
    for (std::size_t size = 0; size <= room + 1; ++size) texts.push_back(std::string(size, static_cast<char>('a' + size % 26)));
    read_as_lines(texts, [&](std::size_t size, const LineView& line) {
      const bool fits = size <= room;
      ASSERT_EQ(publisher.publish_padded(line), fits) << "room " << room << ", " << size << " bytes";
      if (fits) last = texts[size];
      const ScreenSnapshot seen = screen.peek_snapshot();
      EXPECT_EQ(row_text(seen, progress_row, progress_column + static_cast<int>(front.size()), static_cast<int>(room)),
                last + std::string(room - last.size(), ' '))
          << "room " << room << ", " << size << " bytes";
    });
  }
}

// ---- Against a plain model ---------------------------------------------------

// The model writes every cell at once, as the run asks: no live text.
struct ModelScreen {
  ScreenCells cells{};
  void put(int index, Cell cell) {
    if (index >= 0 && index < screen_rows * screen_columns) cells[static_cast<std::size_t>(index)] = cell;
  }
  void field(int row, int column, const std::vector<Cell>& front, const std::string& text, std::uint8_t attribute,
             int width, Cell field_blank) {
    if (!on_screen(row, column)) return;
    const int start = cell_index(row, column);
    for (int i = 0; i < width; ++i) put(start + i, field_blank);
    for (std::size_t i = 0; i < front.size(); ++i) put(start + static_cast<int>(i), front[i]);
    for (std::size_t i = 0; i < text.size(); ++i)
      put(start + static_cast<int>(front.size() + i), Cell{static_cast<std::uint8_t>(text[i]), attribute});
  }
};

struct Layout {
  int row = progress_row, column = progress_column;
  std::vector<Cell> front;
  std::uint8_t attribute = highlight;
  int width = progress_width;
  Cell field_blank = blank;
};

Cell random_cell(std::mt19937& random) {
  return Cell{static_cast<std::uint8_t>(" 0123AB"[random() % 7]), static_cast<std::uint8_t>(0x0E + random() % 2)};
}

Layout random_layout(std::mt19937& random) {
  Layout layout;
  layout.row = static_cast<int>(random() % (screen_rows + 1));  // 0: off the screen
  layout.column = static_cast<int>(random() % screen_columns) + 1;
  layout.front.resize(random() % 8 == 0 ? screen_columns + 1 + random() % 5 : random() % 35);
  for (Cell& cell : layout.front) cell = random_cell(random);
  layout.attribute = static_cast<std::uint8_t>(random());
  layout.width = static_cast<int>(random() % 90) - 5;
  layout.field_blank = random_cell(random);
  return layout;
}

TEST(LiveField, ARandomMixOfWritesLeavesWhatWritingEveryCellAtOnceLeaves) {
  std::mt19937 random(1402);
  for (int round = 0; round < 40; ++round) {
    Screen screen;
    ModelScreen model;
    ScreenCells last_seen = model.cells;
    Layout layout = random_layout(random);
    for (int step = 0; step < 400; ++step) {
      const unsigned choice = random() % 20;
      std::string text;
      for (std::size_t i = 0, size = random() % 80; i < size; ++i) text.push_back("0123456789 -\xB3"[random() % 13]);
      if (choice < 12) {
        // The progress line's writer: publish, or set the field when that
        // is refused; now and then a new layout.
        if (choice == 0) layout = random_layout(random);
        if (choice == 0 || !LivePublisher(screen).publish(text))
          ScreenWrite(screen).live_field(layout.row, layout.column, layout.front, text, layout.attribute, layout.width,
                                         layout.field_blank);
        model.field(layout.row, layout.column, layout.front, text, layout.attribute, layout.width,
                    layout.field_blank);
      } else if (choice < 15) {
        const int row = static_cast<int>(random() % screen_rows) + 1;
        const int column = static_cast<int>(random() % screen_columns) + 1;
        const Cell cell = random_cell(random);
        ScreenWrite(screen).put(row, column, cell);
        model.put(cell_index(row, column), cell);
      } else if (choice < 17) {
        const int top = static_cast<int>(random() % screen_rows) + 1, left = static_cast<int>(random() % 70) + 1;
        const Cell cell = random_cell(random);
        ScreenWrite(screen).fill(top, left, std::min(top + 2, screen_rows), left + 9, cell);
        for (int row = top; row <= std::min(top + 2, screen_rows); ++row)
          for (int column = left; column <= left + 9; ++column) model.put(cell_index(row, column), cell);
      } else if (choice == 17 && random() % 10 == 0) {
        ScreenWrite(screen).clear(0x07);
        model.cells.fill(Cell{0x20, 0x07});
      } else {
        const ScreenSnapshot seen = screen.take_snapshot();
        for (int i = 0; i < screen_rows * screen_columns; ++i)
          ASSERT_EQ(seen.cells[i], model.cells[i]) << "round " << round << " step " << step << " cell " << i;
        std::uint32_t changed = 0;
        for (int i = 0; i < screen_rows * screen_columns; ++i)
          if (!(model.cells[i] == last_seen[i])) changed |= 1u << (i / screen_columns);
        ASSERT_EQ(changed & ~seen.damaged_rows, 0u) << "a changed row not marked, round " << round << " step " << step;
        last_seen = model.cells;
      }
    }
  }
}

// ---- Another thread looking --------------------------------------------------

// The writer's n-th text: its number, a colon, and n % 17 copies of one
// letter, so that a mix of two texts cannot pass for a third.
std::string nth_text(int n) { return std::to_string(n) + ":" + std::string(static_cast<std::size_t>(n % 17), static_cast<char>('a' + n % 26)); }

TEST(LiveField, AReaderOnAnotherThreadSeesOnlyWholePublishedTextsInOrder) {
  Screen screen;
  const std::vector<Cell> front = progress_front();
  ScreenWrite(screen).live_field(progress_row, progress_column, front, nth_text(0), highlight, progress_width, blank);
  constexpr int texts = 200000;
  std::atomic<int> published{0};
  std::atomic<bool> done{false};
  std::atomic<int> looks{0};

  std::thread reader([&] {
    int last = 0;
    while (!done.load()) {
      // Another batch from this thread too, as the clock writes row 9.
      ScreenWrite(screen).put_text(9, 58, std::to_string(looks.load() % 10), 0x5F);
      const ScreenSnapshot seen = screen.take_snapshot();
      const int newest = published.load();
      ++looks;
      const int start = cell_index(progress_row, progress_column);
      for (std::size_t i = 0; i < front.size(); ++i) ASSERT_EQ(seen.cells[start + i], front[i]);
      std::string text;
      std::size_t i = front.size();
      for (; seen.cells[start + i].attribute == highlight; ++i) text.push_back(static_cast<char>(seen.cells[start + i].character));
      for (; i < static_cast<std::size_t>(progress_width); ++i) ASSERT_EQ(seen.cells[start + i], blank) << text;
      const int n = std::stoi(text);
      ASSERT_EQ(text, nth_text(n)) << "a torn text";
      ASSERT_GE(n, last) << "an older text after a newer one";
      ASSERT_LE(n, newest) << "a text not yet published";
      last = n;
    }
  });
  // Every other text is published as the list loop does, padded: of up to
  // 16 bytes as two fixed words, longer ones as any text.
  const LivePublisher publisher(screen);
  std::vector<std::string> odd_texts;
  for (int n = 1; n <= texts; n += 2) odd_texts.push_back(nth_text(n));
  read_as_lines(odd_texts, [&](std::size_t index, const LineView& line) {
    const int n = static_cast<int>(2 * index + 1);
    published.store(n);  // before the text, so that a reader who sees it sees the count too
    ASSERT_TRUE(publisher.publish_padded(line));
    if (n + 1 <= texts) {
      published.store(n + 1);
      ASSERT_TRUE(LivePublisher(screen).publish(nth_text(n + 1)));
    }
  });
  while (looks.load() == 0) std::this_thread::yield();
  done.store(true);
  reader.join();
  EXPECT_GT(looks.load(), 0);
  const ScreenSnapshot last = screen.peek_snapshot();
  EXPECT_EQ(row_text(last, progress_row, progress_column, progress_width), progress_text(nth_text(texts)));
}

}  // namespace
}  // namespace telward
