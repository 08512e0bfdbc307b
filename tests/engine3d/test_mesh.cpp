// The ASC reader: the accepted file kinds, its messages and the sound
// handling of counts, indices and truncated lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine3d/mesh.h"
#include "slot_fixture.h"
#include "support/test_support.h"

namespace {

// Runs the reader on `text` from the scratch directory (the stored names
// are relative to the working directory) and captures what it prints.
class AscReader : public ::testing::Test {
 protected:
  // The old working directory is saved before the change, since TearDown needs it to go back. Slot
  // 7 is made current because the reader takes no slot argument: it fills the one that currentSlot
  // names, and slot() below looks at that same number.
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    currentSlot = 7;
  }
  // Frees what the last load left in slot 7, so that no mesh passes from one test to the next. The
  // working directory is restored here, while dir_ still exists, because members are destroyed
  // only after TearDown.
  void TearDown() override {
    test3d::ClearSlot(7);
    currentSlot = 0;
    std::filesystem::current_path(saved_);
  }
  // Writes `text` over the file of an earlier call and loads it into slot 7, so one test can call
  // this repeatedly. The file is written with a slash and asked for with a backslash, so the
  // reader has to accept the stored form of the name. The capture starts and ends here with no
  // assertion between: googletest allows one stdout capture at a time, and an early return would
  // leave it open.
  bool Load(const std::string& text, std::string& printed, bool projected = true) {
    test::WriteFile(dir_.file("data/mesh.asc"), text);
    testing::internal::CaptureStdout();
    bool ok = R3D_LoadAsc("data\\mesh.asc", projected);
    printed = testing::internal::GetCapturedStdout();
    return ok;
  }
  // A live view of the global slot, not a copy: the next Load or R3D_FreeMesh changes what it
  // shows, and pointers taken from it earlier no longer hold.
  const MeshSlot& slot() const { return meshSlots[7]; }
  const test::ScratchDir& dir() const { return dir_; }

 private:
  test::ScratchDir dir_;
  std::filesystem::path saved_;
};

// In a file without mapping a blank parts each vertex label from its number ("X: 0.0"), while the
// face line joins them ("A:0"). The reader depends on that difference, as ConvertsValuesAsWritten
// shows.
const char kPlain[] =
    "Tri-mesh, Vertices: 3     Faces: 1\n"
    "Vertex list:\n"
    "Vertex 0:  X: 0.0     Y: 0.0     Z: 0.0\n"
    "Vertex 1:  X: 1.0     Y: 0.0     Z: 0.0\n"
    "Vertex 2:  X: 0.0     Y: 1.0     Z: 0.0\n"
    "Face list:\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n";

// Here the vertex labels are joined to their numbers and U and V follow. CA is 0, unlike in
// kPlain, so the flag in the file's very last word can be told from a flag that is always set.
const char kMapped[] =
    "Tri-mesh, Vertices: 3     Faces: 1\n"
    "Mapped Vertex list:\n"
    "Vertex 0:  X:0.0 Y:0.0 Z:0.0 U:0.0 V:0.0\n"
    "Vertex 1:  X:1.0 Y:0.0 Z:0.0 U:1.0 V:0.0\n"
    "Vertex 2:  X:0.0 Y:1.0 Z:0.0 U:0.0 V:1.0\n"
    "Face list:\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:0";  // no newline: the last word ends the file

TEST_F(AscReader, ReadsBothIllustratedFiles) {
  struct Case {
    const char* text;
    // u1 is the U of vertex 1 and v2 the V of vertex 2. Values are stored times 65536, so the 1.0
    // of the mapped file becomes 65536; the plain file has no U or V and must give 0.
    int32_t u1, v2;
    uint8_t edgeCA;
  } cases[] = {{kPlain, 0, 0, 1}, {kMapped, 65536, 65536, 0}};
  for (const Case& c : cases) {
    std::string printed;
    ASSERT_TRUE(Load(c.text, printed));
    EXPECT_EQ(printed, "");
    ASSERT_EQ(slot().vertexCount, 3);
    ASSERT_EQ(slot().faceCount, 1);
    const Vertex* v = slot().vertices;
    EXPECT_EQ(v[1].x, 65536);
    EXPECT_EQ(v[1].y, 0);
    EXPECT_EQ(v[2].y, 65536);
    EXPECT_EQ(v[1].u, c.u1);
    EXPECT_EQ(v[2].v, c.v2);
    const Face& f = slot().faces[0];
    EXPECT_EQ(f.a, 0);
    EXPECT_EQ(f.b, 1);
    EXPECT_EQ(f.c, 2);
    EXPECT_EQ(f.edgeAB, 1);
    EXPECT_EQ(f.edgeCA, c.edgeCA);
  }
}

// The number in a message tells the stage that failed, so each case changes one part of a small
// mesh and expects that stage's number. Even a failure in the face list, after the vertices were
// read, must leave null arrays and a zero vertex count.
TEST_F(AscReader, FailsWithItsMessageAndLeavesTheSlotEmpty) {
  const std::string faces = "Face list:\nFace 0: A:0 B:1 C:2 AB:1 BC:1 CA:1\n";
  const std::string verts =
      "Vertex list:\nVertex 0: X: 0 Y: 0 Z: 0\nVertex 1: X: 1 Y: 0 Z: 0\nVertex 2: X: 0 Y: 1 Z: 0\n";
  // Some cases also fix the order of the checks. A count of 5001 with only three vertex lines
  // gives 12, not the 9 of a list cut short, so the limit is tested before the list is read. With
  // three vertices the valid corners are 0 to 2, which makes B:3 the first one out of range.
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"no header word", "Vertices: 3 Faces: 1\n" + verts + faces, "Not a .asc file! 2\n"},
      {"shorter header word", "Tri-mes Vertices: 3 Faces: 1\n" + verts + faces, "Not a .asc file! 2\n"},
      {"header word ends the file", "junk Tri-mesh,", "Not a .asc file! 2\n"},
      {"no vertex count", "Tri-mesh, Faces: 1\n", "Error Reading File! 3\n"},
      {"vertex count word ends the file", "Tri-mesh, Vertices:", "Error Reading File! 3\n"},
      {"no face count", "Tri-mesh, Vertices: 3\n" + verts, "Error Reading File! 4\n"},
      {"no vertex list", "Tri-mesh, Vertices: 3 Faces: 1\nVertex\n", "Error Reading File! 6\n"},
      {"no face list", "Tri-mesh, Vertices: 3 Faces: 1\n" + verts, "Error Reading File! 8\n"},
      {"vertex list cut short", "Tri-mesh, Vertices: 4 Faces: 1\n" + verts + "Vertex 3: X:", "Error Reading File! 9\n"},
      {"face list cut short", "Tri-mesh, Vertices: 3 Faces: 2\n" + verts + faces + "Face 1: A:0 B:1",
       "Error Reading File! 10\n"},
      {"negative vertex count", "Tri-mesh, Vertices: -3 Faces: 1\n" + verts + faces, "Error Reading File! 11\n"},
      {"negative face count", "Tri-mesh, Vertices: 3 Faces: -1\n" + verts + faces, "Error Reading File! 11\n"},
      {"too many vertices", "Tri-mesh, Vertices: 5001 Faces: 1\n" + verts + faces, "Error Reading File! 12\n"},
      {"too many faces", "Tri-mesh, Vertices: 3 Faces: 5001\n" + verts + faces, "Error Reading File! 12\n"},
      {"corner beyond the vertices", "Tri-mesh, Vertices: 3 Faces: 1\n" + verts + "Face list:\nFace 0: A:0 B:3 C:2",
       "Error Reading File! 13\n"},
      {"negative corner", "Tri-mesh, Vertices: 3 Faces: 1\n" + verts + "Face list:\nFace 0: A:-1 B:1 C:2",
       "Error Reading File! 13\n"},
      {"huge count, short file", "Tri-mesh, Vertices: 2000000000 Faces: 1\n" + verts, "Error Reading File! 9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string printed;
    // A projected slot would refuse this count with message 12. Loading it as not projected gets
    // past the limit, so the reader must find for itself that the list ends after three vertices,
    // and report 9.
    bool projected = std::string(c.what) != "huge count, short file";
    EXPECT_FALSE(Load(c.text, printed, projected));
    EXPECT_EQ(printed, c.message);
    EXPECT_EQ(slot().vertices, nullptr);
    EXPECT_EQ(slot().faces, nullptr);
    EXPECT_EQ(slot().vertexCount, 0);
  }
}

// Captures by hand, because Load would first create the file it asks for.
TEST_F(AscReader, MissingFileCannotBeOpened) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(R3D_LoadAsc("data\\absent.asc", true));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening file. 1\n");
}

// The file's size is checked before it is read: past 16 MiB the reader says
// it cannot open it, at 16 MiB it reads it (zeros after the mesh are blanks
// to nobody, so the header scan runs into them and fails as usual).
TEST_F(AscReader, FilesLongerThanTheLimitCannotBeOpened) {
  // The constant is widened before 1 is added, so the sum is not bound to the constant's own type.
  // The larger size comes first; each pass writes the mesh anew and then stretches it with zero
  // bytes.
  for (uintmax_t size : {uintmax_t{kMaxAscBytes} + 1, uintmax_t{kMaxAscBytes}}) {
    std::string printed;
    test::WriteFile(dir().file("data/mesh.asc"), std::string(kPlain));
    std::filesystem::resize_file(dir().file("data/mesh.asc"), size);
    testing::internal::CaptureStdout();
    // The limit is inclusive: at exactly kMaxAscBytes the mesh loads and nothing is printed, while
    // one byte more gives the same message as a missing file.
    EXPECT_EQ(R3D_LoadAsc("data\\mesh.asc", true), size <= kMaxAscBytes) << size;
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, size <= kMaxAscBytes ? "" : "Error opening file. 1\n") << size;
  }
}

// Uses the same 5001 vertices that a projected slot refuses with message 12. The last one, index
// 5000, is checked to show that the list was stored to its end.
TEST_F(AscReader, LimitsApplyOnlyToProjectedSlots) {
  std::string text = "Tri-mesh, Vertices: 5001 Faces: 0\nVertex list:\n";
  for (int i = 0; i < 5001; ++i) text += "Vertex " + std::to_string(i) + ": X: 1 Y: 2 Z: 3\n";
  text += "Face list:\n";
  std::string printed;
  ASSERT_TRUE(Load(text, printed, false));
  EXPECT_EQ(slot().vertexCount, 5001);
  EXPECT_EQ(slot().vertices[5000].z, 3 * 65536);
  EXPECT_EQ(slot().faceCount, 0);
}

// A wrong number is only reported: the load still succeeds. In the plain case the second line is
// numbered 5 where 1 is due, and in the mapped case neither number fits, yet nothing is printed.
TEST_F(AscReader, VertexNumbersAreCheckedOnlyWithoutMapping) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"Tri-mesh, Vertices: 2 Faces: 0\nVertex list:\nVertex 0: X: 1 Y: 2 Z: 3\nVertex 5: X: 4 Y: 5 Z: 6\n"
       "Face list:\n",
       "\nError: Wrong vertex number 7\n"},
      {"Tri-mesh, Vertices: 2 Faces: 0\nMapped Vertex list:\nVertex 3: X:1 Y:2 Z:3 U:0 V:0\n"
       "Vertex 5: X:4 Y:5 Z:6 U:0 V:0\nFace list:\n",
       ""},
  };
  for (const Case& c : cases) {
    std::string printed;
    ASSERT_TRUE(Load(c.text, printed));
    EXPECT_EQ(printed, c.printed);
    // Vertices are stored by their place in the list, not by the number written, so "Vertex 5"
    // lands at index 1.
    EXPECT_EQ(slot().vertices[1].x, 4 * 65536);
    EXPECT_EQ(slot().vertices[1].z, 6 * 65536);
  }
}

// Scaling cuts toward zero: -0.00001 times 65536 is about -0.66 and becomes 0, not -1. Edge flags
// keep only their low byte, so 256 turns into 0 and -1 into 255. Text that is no number, such as
// B:x or an empty BC:, reads as 0, which is a valid corner here even with a single vertex.
TEST_F(AscReader, ConvertsValuesAsWritten) {
  struct Case {
    const char* vertex;  // a vertex line of a file without mapping
    const char* face;    // the face line
    int32_t x, y, z;
    int32_t b;
    uint8_t edgeAB, edgeBC;
  } cases[] = {
      {"Vertex 0: X: 1.5 Y: -0.00001 Z: -2.25", "Face 0: A:0 B:0 C:0 AB:256 BC:7", 98304, 0, -147456, 0, 0, 7},
      // Joined labels are misread: each number read finds a label instead.
      {"Vertex 0: X:1.5 Y:2 Z:-3", "Face 0: A:0 B:0 C:0 AB:1 BC:1", 0, 0, 0, 0, 1, 1},
      {"Vertex 0: X: 1e2 Y: .5 Z: +3", "Face 0: A:0 B:x C:0 AB:-1 BC:", 100 << 16, 32768, 3 << 16, 0, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertex);
    std::string text = std::string("Tri-mesh, Vertices: 1 Faces: 1\nVertex list:\n") + c.vertex + "\nFace list:\n" +
                       c.face + " CA:0\n";
    std::string printed;
    ASSERT_TRUE(Load(text, printed));
    EXPECT_EQ(slot().vertices[0].x, c.x);
    EXPECT_EQ(slot().vertices[0].y, c.y);
    EXPECT_EQ(slot().vertices[0].z, c.z);
    EXPECT_EQ(slot().faces[0].b, c.b);
    EXPECT_EQ(slot().faces[0].edgeAB, c.edgeAB);
    EXPECT_EQ(slot().faces[0].edgeBC, c.edgeBC);
  }
}

// Every form of number the grammar allows, in both kinds of vertex line:
// sign, digits, fraction, exponent, each rounded to single precision before
// it is scaled (0.99999999 is 1 in single precision, 65535.99 in double).
TEST_F(AscReader, ReadsEveryFormOfNumberTheGrammarAllows) {
  // The expected values are cut, not rounded: 0.1 times 65536 is 6553.6 and gives 6553, and -0.15
  // gives -9830 from -9830.4.
  struct Case {
    const char* number;
    int32_t fixed;
  } cases[] = {
      {"1.5", 98304},    {"-2.25", -147456}, {"+3", 196608},    {".5", 32768},
      {"5.", 327680},    {"1e2", 6553600},   {"1E+2", 6553600}, {"-1.5e-1", -9830},
      {"2.5E0", 163840}, {"1e-6", 0},        {"-0.00001", 0},   {"0.99999999", 65536},
      {"+.1e-0", 6553},  {"007", 458752},    {"-0", 0},         {"3e1", 1966080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // The same number goes through both vertex forms, after a blank in the plain line and joined
    // to its label in the mapped one, where U and V must convert just as X does.
    for (bool mapped : {false, true}) {
      const std::string n = c.number;
      const std::string vertex =
          mapped ? "Vertex 0: X:" + n + " Y:0 Z:0 U:" + n + " V:" + n : "Vertex 0: X: " + n + " Y: 0 Z: 0";
      const std::string text = std::string("Tri-mesh, Vertices: 1 Faces: 0\n") + (mapped ? "Mapped " : "") +
                               "Vertex list:\n" + vertex + "\nFace list:\n";
      std::string printed;
      ASSERT_TRUE(Load(text, printed)) << (mapped ? "mapped" : "plain");
      EXPECT_EQ(slot().vertices[0].x, c.fixed) << (mapped ? "mapped" : "plain");
      if (mapped) {
        EXPECT_EQ(slot().vertices[0].u, c.fixed);
        EXPECT_EQ(slot().vertices[0].v, c.fixed);
      }
    }
  }
}

// The header's scans take a word that begins with their key, exactly as
// written (case and colon included); "Mapped" marks a mapped file only so.
TEST_F(AscReader, ScansForItsExactKeys) {
  const std::string verts = "Vertex 0: X: 2 Y: 0 Z: 0\n";
  const std::string mappedVerts = "Vertex 0: X:2 Y:0 Z:0 U:0.5 V:0\n";
  struct Case {
    const char* what;
    std::string text;
    // Doubles as the expected result: an empty message means that the load must succeed.
    const char* message;  // "" when it loads
    int32_t x, u;         // of vertex 0, when it loads
  } cases[] = {
      {"a longer header word", "Tri-meshes Vertices: 1 Faces: 0\nVertex list:\n" + verts + "Face list:\n", "", 2 << 16,
       0},
      {"the header word in lower case", "tri-mesh, Vertices: 1 Faces: 0\nVertex list:\n" + verts + "Face list:\n",
       "Not a .asc file! 2\n", 0, 0},
      {"Vertices without its colon", "Tri-mesh, Vertices 1 Faces: 0\nVertex list:\n" + verts + "Face list:\n",
       "Error Reading File! 3\n", 0, 0},
      {"Faces without its colon", "Tri-mesh, Vertices: 1 Faces 0\nVertex list:\n" + verts + "Face list:\n",
       "Error Reading File! 4\n", 0, 0},
      {"a signed count", "Tri-mesh, Vertices: +1 Faces: -0\nVertex list:\n" + verts + "Face list:\n", "", 2 << 16, 0},
      {"Mapped joined to the next word",
       "Tri-mesh, Vertices: 1 Faces: 0\nMappedVertex list:\n" + mappedVerts + "Face list:\n", "", 2 << 16, 32768},
      {"mapped in lower case: read as plain, the joined labels misread",
       "Tri-mesh, Vertices: 1 Faces: 0\nmapped Vertex list:\n" + mappedVerts + "Face list:\n", "", 0, 0},
      {"no word list: before the vertices", "Tri-mesh, Vertices: 1 Faces: 0\nVertex lists\n" + verts,
       "Error Reading File! 6\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string printed;
    const bool loaded = Load(c.text, printed);
    EXPECT_EQ(printed, c.message);
    // This has to stop the test on a mismatch, and the next line has to skip the failed cases,
    // because a failed load leaves the vertex array null and the checks below read its first
    // element.
    ASSERT_EQ(loaded, std::string(c.message).empty());
    if (!loaded) continue;
    EXPECT_EQ(slot().vertices[0].x, c.x);
    EXPECT_EQ(slot().vertices[0].u, c.u);
  }
}

// The 300-letter word stands before the header, before the first vertex and between the faces, and
// must be passed over each time without upsetting what follows. The second face is checked by its
// first and last values, A and CA, which would be wrong if the reader lost its place.
TEST_F(AscReader, SkipsLinesBetweenFacesAndLongWords) {
  std::string longWord(300, 'q');
  std::string text = longWord + " Tri-mesh, Vertices: 3 Faces: 2\nVertex list:\n" + longWord +
                     "\nVertex 0: X: 0 Y: 0 Z: 0\nVertex 1: X: 1 Y: 0 Z: 0\nVertex 2: X: 0 Y: 1 Z: 0\n"
                     "Face list:\nFace 0: A:0 B:1 C:2 AB:1 BC:0 CA:0\nSmoothing: 1\n" +
                     longWord + "\nFace 1: A:2 B:1 C:0 AB:0 BC:0 CA:1\n";
  std::string printed;
  ASSERT_TRUE(Load(text, printed));
  EXPECT_EQ(slot().faces[1].a, 2);
  EXPECT_EQ(slot().faces[1].edgeCA, 1);
}

// A face count of zero is valid, whereas a negative one fails with message 11. The "Face list:"
// heading is still there in the text.
TEST_F(AscReader, NoFacesGivesAnEmptyFaceList) {
  std::string printed;
  ASSERT_TRUE(Load("Tri-mesh, Vertices: 1 Faces: 0\nVertex list:\nVertex 0: X: 1 Y: 1 Z: 1\nFace list:\n", printed));
  EXPECT_EQ(slot().faceCount, 0);
  EXPECT_EQ(slot().vertexCount, 1);
}

// R3D_FreeMesh takes no argument and works on the current slot, which SetUp made 7. TearDown
// clears the slot again afterwards, which is harmless because free accepts null.
TEST_F(AscReader, FreeMeshReleasesTheArraysAndKeepsTheCounts) {
  std::string printed;
  ASSERT_TRUE(Load(kPlain, printed));
  R3D_FreeMesh();
  EXPECT_EQ(slot().vertices, nullptr);
  EXPECT_EQ(slot().faces, nullptr);
  EXPECT_EQ(slot().vertexCount, 3);
  // The count stays at 3 although the array is gone, so vertexCount alone doesn't show that
  // vertices may be read; R3D_UsableVertices gives 0 for such a slot.
  EXPECT_EQ(R3D_UsableVertices(slot()), 0);
}

}  // namespace
