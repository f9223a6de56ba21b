#pragma once
// Event scripts: the text that gives a world object its behaviour ("when these triggers hold,
// run these effects"). The keyword table is built once when the asset manager starts its script
// cache and freed at stop; a parser turns one script into parsed events whose items carry typed
// values stored under the index of their keyword's parameter. A script with any error is
// rejected whole and the parser keeps the message that names the error, the item and the event.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/DStr.h"
#include "render/Vector.h"

// A parsed parameter value. The kind says which subclass it is, so readers need no casts.
class CDataParam {
public:
    enum class Kind { Scalar, Int, Vector, AssetList };
    virtual ~CDataParam() = default;
    virtual Kind GetKind() const = 0;
};

class CIntDataParam : public CDataParam {
public:
    explicit CIntDataParam(int32_t value) : m_value(value) {}
    Kind GetKind() const override { return Kind::Int; }
    int32_t GetValue() const { return m_value; }
    int32_t& Value() { return m_value; }

private:
    int32_t m_value;
};

class CScalarDataParam : public CDataParam {
public:
    explicit CScalarDataParam(float value) : m_value(value) {}
    Kind GetKind() const override { return Kind::Scalar; }
    float GetValue() const { return m_value; }
    float& Value() { return m_value; }

private:
    float m_value;
};

class CVectorDataParam : public CDataParam {
public:
    explicit CVectorDataParam(const CVector& value) : m_value(value) {}
    Kind GetKind() const override { return Kind::Vector; }
    CVector GetValue() const { return m_value; }

private:
    CVector m_value;
};

class CAssetListDataParam : public CDataParam {
public:
    explicit CAssetListDataParam(std::vector<uint32_t> values) : m_values(std::move(values)) {}
    Kind GetKind() const override { return Kind::AssetList; }
    std::vector<uint32_t> GetValues() const { return m_values; }

private:
    std::vector<uint32_t> m_values;
};

// The type codes of script items, as the keyword table numbers them (the keyword in the
// comment where it differs): triggers below CScriptParser::kFirstEffectCode, effects from it.
// The codes without a keyword make nothing; "PerformanceTrigger" makes no trigger.
namespace scriptcode {
enum : int {
    kAlwaysTrigger = 0,
    kPulsedTimerTrigger = 1,
    kToggleTimerTrigger = 2,
    kProximityTrigger = 3,
    kNoTrigger = 4,  // no keyword
    kVelocityTrigger = 5,
    kPerformanceTrigger = 6,
    kActionButtonTrigger = 7,
    kForceEffect = 10,
    kSoundEffect = 11,
    kSpawnEffect = 12,
    kNoEffectA = 13,  // no keyword
    kNoEffectB = 14,  // no keyword
    kEventCreateEffect = 15,
    kCarParamsEffect = 16,
    kDestroyObjectEffect = 17,
    kParticlesEffect = 18,  // "ParticlesEffects"
    kCarSpinEffect = 19,
    kCarRumbleEffect = 20,
    kCarPickupEffect = 21,
    kCarOnTwoWheelsEffect = 22,
    kCarCrazyEffect = 23,      // "CarCrazyFX"
    kCarBounceOffEffect = 24,  // "CarBounceOff"
};
}  // namespace scriptcode

class CScriptParser {
public:
    // Value kinds of a parameter, as the keyword table stores them.
    enum { kScalar = 0, kInt = 1, kVector = 2, kAssetList = 3 };
    // Triggers have type codes below this, effects this and above.
    static constexpr int kFirstEffectCode = 8;

    class CDataRange {
    public:
        virtual ~CDataRange() = default;
        // Clamps the value into the range; false when it had to.
        virtual bool Check(CDataParam& value) const = 0;
    };
    class CIntDataRange : public CDataRange {
    public:
        CIntDataRange(int32_t min, int32_t max, int32_t def) : m_min(min), m_max(max), m_default(def) {}
        bool Check(CDataParam& value) const override;
        int32_t Min() const { return m_min; }
        int32_t Max() const { return m_max; }
        int32_t Default() const { return m_default; }

    private:
        int32_t m_min, m_max, m_default;
    };
    class CScalarDataRange : public CDataRange {
    public:
        CScalarDataRange(float min, float max, float def) : m_min(min), m_max(max), m_default(def) {}
        bool Check(CDataParam& value) const override;
        float Min() const { return m_min; }
        float Max() const { return m_max; }
        float Default() const { return m_default; }

    private:
        float m_min, m_max, m_default;
    };

    struct CParamDesc {
        CDStr name;
        int kind = kInt;
        int index = 0;
        std::unique_ptr<CDataRange> range;  // none for vectors and id lists
    };
    struct CKeyword {
        int code = 0;
        std::vector<CParamDesc> params;
        CDStr keyword;
    };

    // The values of one item, in the order written; a parameter left out is absent, one written
    // twice is present twice.
    using ParamList = std::vector<std::pair<int, std::unique_ptr<CDataParam>>>;
    struct CParsedItem {
        int code = 0;
        ParamList params;
    };
    struct CParsedEvent {
        std::vector<CParsedItem> triggers;
        std::vector<CParsedItem> effects;
    };

    class CParserException {
    public:
        explicit CParserException(std::string text) : m_text(std::move(text)) {}
        void AppendText(const std::string& text) { m_text += text; }
        const std::string& GetText() const { return m_text; }

    private:
        std::string m_text;
    };

    CScriptParser();
    virtual ~CScriptParser();
    CScriptParser(const CScriptParser&) = delete;
    CScriptParser& operator=(const CScriptParser&) = delete;

    // The keyword list, then the substitution list from "key:value" records separated by "#".
    // False at the first malformed record (none or two ":", or a value that holds its own key,
    // which would be replaced without end); the keyword list stays built.
    static bool BuildTables(CDStr substitutions);
    static void FreeTables();
    static bool TablesBuilt();
    // The keyword entry of a type code, or null (also before BuildTables).
    static const CKeyword* FindKeyword(int code);
    static const std::vector<CKeyword>& Keywords();

    // Whether the tables are built; also kept as this parser's ready flag.
    bool IsReady();
    bool Ready() const { return m_ready; }
    // Every occurrence of every key replaced by its value, pair by pair.
    bool ApplySubstitutions(CDStr& text) const;
    bool Parse(CDStr text);
    const std::vector<CParsedEvent>& GetEvents() const { return m_events; }
    CDStr GetErrorText() const { return m_errorText; }
    void FreeResults();

    static int LiveCount();

private:
    void ParseEvents(const std::string& text);
    CParsedEvent ParseEvent(const std::string& body);
    CParsedItem ParseTrigger(const std::string& text);
    CParsedItem ParseEffect(const std::string& text);
    CParsedItem ParseItem(const std::string& text);
    ParamList ParseParams(const CKeyword& keyword, const std::string& text);
    std::unique_ptr<CDataParam> ParseValue(const CParamDesc& desc, const std::string& text);
    void CheckRanges(const CKeyword& keyword, ParamList& params);

    std::vector<CParsedEvent> m_events;
    CDStr m_errorText;
    bool m_ready = false;
};

// Numbers as scripts write them, read the same in every locale: the longest leading number
// ("12.7" reads 12 as an int, "abc" reads 0); ints saturate at the 32-bit limits.
namespace scriptnum {
float ReadFloat(std::string_view text);
int32_t ReadInt(std::string_view text);
// Shortest text that reads back as the same float.
std::string FormatFloat(float value);
}  // namespace scriptnum
