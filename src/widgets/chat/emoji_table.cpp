#include "widgets/chat/emoji_table.h"

using namespace Qt::StringLiterals;

namespace {

// The tab emoji of each category, then its entries separated by single spaces.
// Sequences joined by a zero-width joiner, with a variation selector or a
// keycap mark are written with escapes so that they stay one entry.
struct RawCategory {
    QString tab;
    QString entries;
};

QList<EmojiCategory> buildTable()
{
    const RawCategory raw[] = {
        {u"🙂"_s,
         u"😂 😭 😀 🥹 😅 🤣 😁 😊 😋 🥰 😍 🥺 😎 🤔 😡 🤡 😘 😢 🤩 🫠 🙄 😇 😆 😉 😏 😬 🥵 🤗 😩 🥳 😌 🤯 😴 🤭 😵\u200d💫 🤮 😠 🤤 😒 🥲 😈 👿 😮 😯 😰 😱 😳 🤧 🤒 🤕"_s},
        {u"❤\ufe0f"_s,
         u"❤\ufe0f 💖 💕 💙 🤍 💜 🧡 💛 💚 🩷 💘 💝 💞 💓 💗 ❤\ufe0f\u200d🔥 ❤\ufe0f\u200d🩹 🖤 💔 💌 🫶 💯 🎉 💥 ✨ 💫 💦 💨 🔥 ⭐ 🌟 💎 👑 🎊 🎈 🎁 🎂 🍰 🧁 🍩 🍪 🍫"_s},
        {u"✋"_s,
         u"👍 💪 👉 👌 👇 👆 🙏 👏 🙌 🤝 ✊ ✌\ufe0f 🤞 🤟 🤙 👋 ✋ 🖐\ufe0f 👊 🤛 🤜 👐 🫰 👧 🤓 🗿 👶 👩 👨 🧑 👴 👵 🧒 🧓 👱 👲 🧕 👳 👷 👮 🕵\ufe0f 💂 🧑\u200d⚕\ufe0f 🧑\u200d🏫 🧑\u200d💻 🧑\u200d🎤 🧑\u200d🍳 🧑\u200d🌾 🧑\u200d🔧"_s},
        {u"🐻\u200d❄\ufe0f"_s,
         u"🐻 🐔 🐱 🐖 🐤 🐟 🦋 🐉 🐷 🐶 🐾 🐰 🐭 🐹 🐻\u200d❄\ufe0f 🐼 🦁 🐯 🐺 🦊 🐸 🐢 🐍 🐝 🦄 🌈 🌿 🌸 🌊 🍃 ☀\ufe0f 🌙 ☁\ufe0f 🌧\ufe0f"_s},
        {u"🍔"_s,
         u"🍑 🍌 🍆 🍓 🍎 🍒 🍐 🥜 🍉 🥩 🍍 🥭 🍇 🍊 🍋 🥝 🍅 🥬 🥕 🌽 🍔 🍟 🍕 🌭 🍿 🥤 ☕ 🍵 🍶 🍺 🍷 🚗 ✈\ufe0f 🚄 🚀 🏠 🏢 🌍"_s},
        {u"🪂"_s,
         u"💰 💡 🩸 👗 👙 👠 👟 🎒 💼 📱 💻 📷 🎧 🎮 📚 ✏\ufe0f 🖊\ufe0f 📝 🔞 🈲 ✅ 📍 🚫 1\ufe0f\u20e3 ⚠\ufe0f 🔴 💯 2\ufe0f\u20e3 3\ufe0f\u20e3 4\ufe0f\u20e3 5\ufe0f\u20e3 6\ufe0f\u20e3 7\ufe0f\u20e3 8\ufe0f\u20e3 9\ufe0f\u20e3 0\ufe0f\u20e3 🇨🇳"_s},
    };
    QList<EmojiCategory> table;
    for (const RawCategory &category : raw)
        table.append({category.tab, category.entries.split(u' ')});
    return table;
}

} // namespace

const QList<EmojiCategory> &EmojiTable::categories()
{
    static const QList<EmojiCategory> table = buildTable();
    return table;
}
