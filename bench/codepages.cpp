// How often an 8-bit text reads in the code page it was written in: texts of real Russian
// prose cut to 5 to 2,000 letters, single lines, lines mixing Latin and Cyrillic and titles in
// capitals, each in Windows-1251, KOI8-R, CP866 and ISO-8859-5, read by the program's rule.
//   kestrune-codepages          prints a table of texts read right, per encoding and kind
#include "vcl/TextCodec.h"

#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QStringConverter>

#include <cstdio>

// Builds a list of texts labelled by kind, then sends each through every code page and tallies the
// results in a table printed as Markdown. Each text is encoded to bytes and handed to
// vcl::DecodeText with no word of the page used. Rows are grouped by label, and columns follow the
// order of vcl::CodePages in the tally, the header and the output alike.
int main()
{
    // The bar separates sentences, so none may contain one, and a bar after the last would add an
    // empty text.
    const QStringList sentences = QStringLiteral(
        "Пройдите через ворота старого замка, затем поверните налево и возьмите ключ у стражника.|"
        "Ключ откроет дверь в башню, где хранится карта подземелья.|"
        "В подземелье много ловушек, поэтому сохраняйтесь перед каждым поворотом.|"
        "Чтобы победить дракона, вам понадобится меч из кузницы и щит из храма.|"
        "Кузнец попросит принести ему три слитка железа из шахты.|"
        "Шахта находится к северу от деревни, за мостом через реку.|"
        "Не забудьте поговорить с мельником: он расскажет о тайном ходе.|"
        "Тайный ход начинается за бочками в погребе трактира.|"
        "На втором уровне игры нужно собрать все кристаллы, иначе портал не откроется.|"
        "Босс третьего уровня уязвим только для огня, держитесь от него подальше.|"
        "Если закончились патроны, вернитесь к ящику у входа в бункер.|"
        "Пароль от двери в лабораторию написан на записке в столе учёного.|"
        "Ёлка во дворе скрывает сундук с золотом и зельем здоровья.|"
        "Старый маяк стоял на скале, и свет его был виден далеко в море.|"
        "Капитан решил, что корабль не пойдёт дальше, пока не утихнет буря.|"
        "Вечером жители деревни собрались на площади, чтобы послушать сказителя.|"
        "Когда герой вернулся домой, его никто не узнал: прошло слишком много лет.|"
        "Эта игра вышла давно, но до сих пор любима многими игроками.|"
        "Чтобы получить секретную концовку, пройдите игру, не убив ни одного врага.|"
        "Нажмите пробел, чтобы прыгнуть, и стрелку вверх, чтобы подняться по лестнице.|"
        "Сначала соберите все монеты на уровне, потом идите к выходу.|"
        "В пещере живёт отшельник, который продаёт редкие свитки.|"
        "Свиток телепортации перенесёт вас обратно в город.|"
        "Торговец в порту покупает рыбу дороже, чем на рынке.")
                                      .split(QLatin1Char('|'));
    QList<QPair<QString, QString>> texts; // kind, text
    // Two copies, so that a window starting late in the first can run on into the second.
    const QString all = sentences.join(QLatin1Char(' ')).repeated(2);
    // A fixed seed cuts the same windows on every run, which keeps two tables comparable.
    QRandomGenerator random(7);
    for (const int letters : {5, 10, 20, 30, 50, 100, 300, 2000}) {
        for (int k = 0; k < 40; ++k) {
            // A window of prose from anywhere, holding that many Cyrillic letters.
            qsizetype at = random.bounded(int(all.size() / 2)), count = 0;
            QString text;
            for (; at < all.size() && count < letters; ++at) {
                text += all[at];
                // Only Cyrillic adds to the count; spaces and punctuation come along free. Five
                // letters from "в башню" give "в башн", six characters.
                count += all[at].unicode() >= 0x400;
            }
            // Padding to four places makes the map's text order follow the numbers: "   5" sorts
            // before "  10", and that before "2000".
            texts.append({QStringLiteral("prose, %1 letters").arg(letters, 4), text});
        }
    }
    for (const QString &line : sentences)
        texts.append({QStringLiteral("one line"), line});
    for (const char *line :
        {"Level 3 (Уровень 3): нажмите F1, затем Enter.", "Сохраните игру в slot 2 и загрузите её через Menu.",
            "Введите код IDDQD, чтобы стать бессмертным.", "Boss: Тёмный рыцарь, HP 500, слабость: fire."})
        texts.append({QStringLiteral("Latin and Cyrillic"), QString::fromUtf8(line)});
    for (const char *line : {"ПРОХОЖДЕНИЕ ИГРЫ", "ГЛАВА ПЕРВАЯ", "ТАЙНА СТАРОГО МАЯКА", "ВНИМАНИЕ! СПОЙЛЕРЫ",
             "ЧАСТЬ ВТОРАЯ: ПОДЗЕМЕЛЬЕ", "КОДЫ И СЕКРЕТЫ ИГРЫ"})
        texts.append({QStringLiteral("a title in capitals"), QString::fromUtf8(line)});

    QMap<QString, QList<QPair<int, int>>> table; // kind → per code page, right and all
    for (const auto &[kind, text] : texts) {
        QList<QPair<int, int>> &row = table[kind];
        // The first text of a kind makes the pairs, all zero; for later ones the size already fits
        // and the tallies stay.
        row.resize(qsizetype(vcl::CodePageCount));
        for (size_t c = 0; c < vcl::CodePageCount; ++c) {
            // A new encoder for each text and page, so no state passes from one to the next.
            QStringEncoder encoder(vcl::CodePages[c].codec);
            const QByteArray bytes = encoder.encode(text);
            // The whole text must come back equal: one wrong character counts it as misread. The
            // comparison adds 1 or 0.
            row[c].first += vcl::DecodeText(bytes) == text;
            row[c].second += 1;
        }
    }
    std::printf("| text |");
    for (const vcl::TCodePageRow &page : vcl::CodePages)
        std::printf(" %s |", page.known);
    std::printf("\n|---|");
    for (size_t c = 0; c < vcl::CodePageCount; ++c)
        std::printf("---|");
    std::printf("\n");
    // The map gives its kinds in key order, not in the order they were added. Each prose cell is
    // out of 40, and each "one line" cell out of 24.
    for (auto row = table.cbegin(); row != table.cend(); ++row) {
        std::printf("| %s |", qPrintable(row.key()));
        for (const auto &[right, count] : row.value())
            std::printf(" %d/%d |", right, count);
        std::printf("\n");
    }
}
