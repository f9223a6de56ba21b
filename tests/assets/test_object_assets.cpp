// Object records read through real data files: values the file lacks take the dictionary's
// defaults, ratings go through their tables, records are shared per asset, and the campaign's
// nodes come from quoted strings.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "DataFixtures.h"
#include "assets/ObjectAssets.h"
#include "assets/ObjectData.h"

namespace {

using fixtures::FloatEntry;
using fixtures::IntEntry;
using fixtures::VectorEntry;

// Data values from in-memory data files over one dictionary.
struct FileData : IObjectData {
    // Each data file keeps a pointer to this dictionary, so it is declared before the files and
    // destroyed after them.
    CDataDictionary dict;
    std::map<int, std::unique_ptr<CDataFile>> files;

    // Registers a type and default for each data id, then the list of ids that a file of each kind
    // holds, and last makes itself the global source of object data. The destructor clears that
    // pointer, so only one FileData should be alive at a time.
    FileData() {
        dict.AddEntry(IntEntry(0, "kind", 0));
        dict.AddEntry(IntEntry(50, "mesh", 0));
        dict.AddEntry(IntEntry(240, "volume kind", -1));
        dict.AddEntry(VectorEntry(241, "volume position", 0, 0, 0));
        dict.AddEntry(VectorEntry(242, "volume centre", 0, 0, 0));
        for (int id : {243, 244, 245}) dict.AddEntry(FloatEntry(id, "volume size", 0));
        dict.AddEntry(FloatEntry(70, "mass", 100));
        dict.AddEntry(FloatEntry(73, "step", 3));
        for (int id : {75, 76, 77, 78, 79}) dict.AddEntry(VectorEntry(id, "contact", 0, 0, 0));
        for (int id : {377, 378, 379, 380, 381, 382}) dict.AddEntry(FloatEntry(id, "rating", 3));
        dict.AddEntry(IntEntry(20, "tyre", 0));
        dict.AddEntry(IntEntry(60, "value 60", -1));
        dict.AddEntry(IntEntry(280, "value", 0));
        dict.AddEntry(IntEntry(281, "count", 0));
        for (int id = 282; id <= 299; ++id)
            dict.AddEntry(CDataDictionary::MakeEntry(id, CDataDictionary::TYPE_STRING, "text", ""));
        // Ids 290 and 291 lie inside the text range filled by the loop above. They are entered
        // again as integers, so these lines must stay after the loop.
        dict.AddEntry(IntEntry(290, "flags", 0));
        dict.AddEntry(IntEntry(291, "theme", 0));
        dict.AddEntry(IntEntry(307, "unlock", -1));
        CDataDictionary::SFileEntry object;
        object.ids = {0,  50, 240, 241, 242, 243, 244, 245, 70,  73, 75, 76,
                      77, 78, 79,  377, 378, 379, 380, 381, 382, 20, 60};
        // Kind 2 gets the full id list too, so when the store returns no record for it, the kind
        // is the reason and not absent data.
        for (int kind : {5, 6, 7, 22, 2}) dict.SetFileEntry(kind, object);
        CDataDictionary::SFileEntry campaign;
        campaign.ids = {0, 280, 281, 283, 282, 292, 293, 290, 291, 307};
        dict.SetFileEntry(31, campaign);
        SetObjectData(this);
    }
    ~FileData() override { SetObjectData(nullptr); }

    // Starts an empty data file that holds just its kind under id 0. Calling it again for the same
    // asset replaces the file, and a reference returned earlier is then dangling.
    CDataFile& File(int asset, int kind) {
        auto& f = files[asset];
        f = std::make_unique<CDataFile>(&dict);
        f->SetInt(0, kind);
        return *f;
    }
    // The count comes first because operator[] would insert an empty pointer for an unknown asset.
    // An asset without a file reads as a failure, not as a default.
    bool GetDataInt(int a, int d, int32_t& out, int i) override {
        return files.count(a) && files[a]->GetInt(d, out, i);
    }
    bool GetDataFloat(int a, int d, float& out, int i) override {
        return files.count(a) && files[a]->GetFloat(d, out, i);
    }
    bool GetDataVector(int a, int d, float out[3], int i) override {
        return files.count(a) && files[a]->GetVector(d, out, i);
    }
    bool GetDataString(int a, int d, char* b, size_t n) override {
        return files.count(a) && files[a]->GetString(d, b, n);
    }
};

}  // namespace

TEST(ObjectAssets, MissingValuesTakeTheDictionaryDefaults) {
    FileData data;
    data.File(600, 6);  // an active object that stores nothing but its kind
    CObjectAssetStore store;
    // The cast checks two things at once: that a record exists, and that kind 6 produced this
    // class.
    auto* record = dynamic_cast<CAWOAsset*>(store.Get(data, 600));
    ASSERT_TRUE(record);
    EXPECT_FLOAT_EQ(record->GetMass(), 1.0f);  // 100 x 0.01
    EXPECT_EQ(record->GetStepHeight(), 3.0f);
    EXPECT_EQ(record->GetBoundingVolumeCount(), 0);  // kind -1 by default
    EXPECT_EQ(store.Get(data, 600), record);         // one record per asset

    CDataFile& f = data.File(601, 5);
    // Values are stored index by index: a sphere, no volume, a box.
    const int32_t kinds[3] = {0, -1, 1};
    const float sizes[3][3] = {{4.5f, 0, 0}, {0, 0, 0}, {2, 3, 4}};
    for (int i = 0; i < 3; ++i) {
        f.SetInt(240, kinds[i], i);
        // Ids 243, 244 and 245 hold the three size components, each with one value per volume
        // index.
        for (int k = 0; k < 3; ++k) f.SetFloat(243 + k, sizes[i][k], i);
    }
    CWorldObjectAsset* plain = store.Get(data, 601);
    ASSERT_TRUE(plain);
    // The count leaves out the entry of kind -1, but the indexes are not closed up: the box is
    // still read at index 2 below. A loop from 0 to the count would therefore miss it.
    EXPECT_EQ(plain->GetBoundingVolumeCount(), 2);
    SVolumeDescriptor v;
    plain->GetBoundingVolume(0, v);
    EXPECT_EQ(v.kind, 0);
    EXPECT_EQ(v.size[0], 4.5f);
    plain->GetBoundingVolume(2, v);
    EXPECT_EQ(v.kind, 1);
    EXPECT_EQ(v.size[2], 4.0f);

    data.File(602, 2);  // a kind without record
    EXPECT_FALSE(store.Get(data, 602));
    EXPECT_FALSE(store.Get(data, 603));  // no data file
    EXPECT_FALSE(store.Get(data, 0));
    // Kind 13 maps to type 11, so kind and type numbers are not interchangeable. -1 means that the
    // kind has no type.
    EXPECT_EQ(CObjectAssetStore::TypeOfKind(13), 11);
    EXPECT_EQ(CObjectAssetStore::TypeOfKind(14), -1);
    EXPECT_EQ(CObjectAssetStore::TypeOfKind(27), -1);
}

// Ratings select entries in fixed tables, and each entry is then multiplied by a scale factor of
// its own. With rating 2 the top speed reads entry 2, which is 270, and 270 x 0.0088 = 2.376.
TEST(ObjectAssets, CarRatingsTyresAndSharedScaling) {
    FileData data;
    CDataFile& f = data.File(60001, 7);
    f.SetFloat(379, 2);
    f.SetFloat(377, 3.9f);
    f.SetFloat(378, -2);
    // The two contact points have opposite signs in x, so reading the wrong data id would show.
    f.SetVector(78, 6, 0, 4);
    f.SetVector(76, -6, 0, 4);
    data.File(60015, 22);
    CObjectAssetStore store;
    auto* car = dynamic_cast<CCarAsset*>(store.Get(data, 60001));
    ASSERT_TRUE(car);
    EXPECT_FLOAT_EQ(car->GetDriveForce(), 80 * 0.0015f);  // 3.9 uses entry 3
    EXPECT_FLOAT_EQ(car->GetBrakeForce(), 80 * 0.00034f);
    EXPECT_FLOAT_EQ(car->GetTopSpeed(), 270 * 0.0088f);
    EXPECT_FLOAT_EQ(car->GetWheelGrip(), 80 * 0.025f);  // default rating 3
    EXPECT_EQ(car->GetValue60(), -1);
    float p[3];
    car->GetContactPointPosition(p, 1);  // data id 78
    EXPECT_EQ(p[0], 6.0f);
    car->GetContactPointPosition(p, 3);  // data id 76
    EXPECT_EQ(p[0], -6.0f);
    // There is no point 7. The array still holds -6 from the call before, so the 0 shows that the
    // output is cleared and not left alone.
    car->GetContactPointPosition(p, 7);
    EXPECT_EQ(p[0], 0.0f);

    // This tyre moves the top speed one entry up, from 270 to 275, and lowers the grip from 80 to
    // 70. The stored ratings are not edited; the shift is applied when the table is read.
    car->SetTyreType(1);
    EXPECT_FLOAT_EQ(car->GetTopSpeed(), 275 * 0.0088f);
    EXPECT_FLOAT_EQ(car->GetWheelGrip(), 70 * 0.025f);
    EXPECT_FLOAT_EQ(car->GetSlideThreshold(), 9.9f * 1.1f);
    EXPECT_FLOAT_EQ(car->GetSpeedDisplayRating(), 0.7f);
    // The shift moves the rating before it is truncated: a rating just below 0 with the
    // soft tyre still reads entry 0. A shift past the table's end stays on its last entry.
    struct Shifted {
        // Worked through: 2.5 - 1 = 1.5 reads entry 1, 265; -0.5 + 1 = 0.5 reads entry 0, 260; 6 +
        // 1 = 7 is past the end and stays on 290. Truncating first would turn 0.5 and -0.5 into
        // the same entry.
        float rating;
        int shift;
        float speed;
    } shifted[] = {{6, 1, 290},     {-0.5f, 1, 260}, {-0.9f, 1, 260}, {0.5f, 1, 265},
                   {2.5f, -1, 265}, {-1.5f, 1, 260}, {5.5f, 1, 290}};
    for (const Shifted& c : shifted)
        EXPECT_FLOAT_EQ(CCarAsset::RatingTableValue(3, c.rating, c.shift), c.speed * 0.0088f)
            << c.rating << " " << c.shift;

    // A second request returns the shared record, so scaling through one pointer shows through the
    // other. Whoever scales a car changes it for all users of that asset.
    auto* same = dynamic_cast<CCarAsset*>(store.Get(data, 60001));
    car->ScaleParameters(2, 1, 1, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(same->GetDriveForce(), 2 * 80 * 0.0015f);
    car->Reload(data, 60001);
    // The tyre choice is not part of the data file and has to survive a reload.
    EXPECT_EQ(car->GetTyreType(), 1);

    auto* truck = dynamic_cast<CCarAsset*>(store.Get(data, 60015));
    ASSERT_TRUE(truck);
    // With the default rating 3 the table would give 275 x 0.0088 = 2.42, so kind 22 does not take
    // its top speed from there.
    EXPECT_EQ(truck->GetTopSpeed(), 0.5f);
}

TEST(ObjectAssets, CampaignNodesFromQuotedStrings) {
    FileData data;
    CDataFile& f = data.File(4, 31);
    f.SetInt(280, 7);
    f.SetInt(281, 8);
    // The eight names are split over two strings, five here and three in id 283, and are numbered
    // straight through: node 7 is the third name of the second string. Ids 292 and 293 are split
    // in the same way.
    f.SetString(282, "\"a.trk\" \"b.trk\" \"c.trk\" \"d.trk\" \"e.trk\"");
    f.SetString(283, "\"f.trk\" \"g.trk\" \"h.trk\"");
    f.SetString(292, "\"fg\" \"s\" \"r\" \"v\" \"b\"");
    f.SetString(293, "\"a\" \"m\" \"x\"");
    for (int i = 0; i < 8; ++i) {
        // Numbers are stored per node index, unlike the names, so node 6 gets unlock code 106.
        f.SetInt(290, i, i);
        f.SetInt(291, i % 4, i);
        f.SetInt(307, 100 + i, i);
    }
    CCampaignAsset campaign;
    ASSERT_TRUE(campaign.Load(data, 4));
    EXPECT_EQ(campaign.GetNodeCount(), 8);
    EXPECT_STREQ(campaign.GetNode(7)->GetRecord().name, "h.trk");
    // The two letters "fg" set two bits, and the single "x" of node 7 sets one.
    EXPECT_EQ(campaign.GetNode(0)->GetRecord().letterFlags, 0x300);
    EXPECT_EQ(campaign.GetNode(7)->GetRecord().letterFlags, 0x1000);
    EXPECT_EQ(campaign.GetNode(6)->GetRecord().unlockCode, 106);
    std::vector<std::unique_ptr<CCampaignNode>> copy;
    EXPECT_TRUE(campaign.CopyNodes(copy));
    EXPECT_EQ(copy.size(), 8u);

    // A ninth node without its name fails the whole campaign.
    f.SetInt(281, 9);
    EXPECT_FALSE(campaign.Load(data, 4));
    // The failed load also drops the eight nodes of the earlier success, and the value 7 goes back
    // to -1.
    EXPECT_EQ(campaign.GetNodeCount(), 0);
    EXPECT_EQ(campaign.GetValue(), -1);

    // Room for three characters and the terminator, so "cdefg" is cut to "cde" and still counts as
    // found. The number after the text is its length: 12 here, and 8 for the shorter text, whose
    // second string has no closing quote and is refused.
    char out[4];
    EXPECT_TRUE(CCampaignAsset::GetQuotedString(1, "\"ab\" \"cdefg\"", 12, out, sizeof out));
    EXPECT_STREQ(out, "cde");
    EXPECT_FALSE(CCampaignAsset::GetQuotedString(1, "\"ab\" \"cd", 8, out, sizeof out));
}
