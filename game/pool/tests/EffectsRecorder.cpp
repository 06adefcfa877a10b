/*
 * Turns calls made through three interfaces into values a test can compare. Reported effects
 * become lines of log in call order, with structured copies in sounds and cells; cue visibility
 * and the selected row keep just their latest value. getText and setCueTipMap leave no line, and
 * setCueVisible leaves one only when hiding.
 */
#include "game/pool/tests/EffectsRecorder.h"

#include <cstdio>

#include "game/pool/Ball.h"
#include "game/pool/BallClass.h"
#include "game/pool/Pocket.h"

namespace Tk3D::Testing {

void CEffectsRecorder::playSound(const std::string& name, const CMatrix& at, float volume)
{
    sounds.push_back({name, {at._41, at._42, at._43}, volume});
    log.push_back("sound " + name);
    // Both records exist before the callback runs, so it finds this sound's line last in log. The
    // reference points into sounds and is valid only until that vector grows or is cleared.
    if (onSound)
        onSound(sounds.back());
}

void CEffectsRecorder::showMessage(const std::string& key, const std::vector<std::string>& arguments)
{
    std::string line = "message " + key;
    for (const std::string& a : arguments)
        line += " " + a;
    log.push_back(line);
}

std::string CEffectsRecorder::getText(const std::string& key)
{
    auto it = texts.find(key);
    return it == texts.end() ? key : it->second;
}

void CEffectsRecorder::drawText(int32_t x, int32_t y, uint32_t colour, const char* text)
{
    // Eight digits and the terminating zero; leading zeros are kept, so 0x00FF00FF becomes
    // 00FF00FF.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", unsigned(colour));
    log.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + hex + " " + text);
}

void CEffectsRecorder::sendBallPocketEvent(const JBall& ball, const JPocket* pocket)
{
    // A null pocket is written as -1: ball 3 gives "send pocket 3 -1".
    log.push_back("send pocket " + std::to_string(ball.getId()) + " " + std::to_string(pocket ? pocket->getId() : -1));
}

void CEffectsRecorder::sendBallLineEvent(const JBallClass& ballClass, BallLine kind)
{
    log.push_back(std::string(kind == BallLine::Rail ? "send rail " : "send centerline ") +
                  std::to_string(ballClass.getId()));
}

void CEffectsRecorder::sendBallTouchEvent(const JBallClass& a, const JBallClass& b)
{
    log.push_back("send touch " + std::to_string(a.getId()) + " " + std::to_string(b.getId()));
}

void CEffectsRecorder::sendSpecialAction(const std::string& name, bool performed)
{
    log.push_back(std::string(performed ? "send action performed " : "send action ") + name);
}

void CEffectsRecorder::sendUpdateHitParams(bool guaranteed)
{
    log.push_back(guaranteed ? "send hit guaranteed" : "send hit frequent");
}

void CEffectsRecorder::sendUpdateBall(const JBall& ball, bool guaranteed)
{
    log.push_back("send ball " + std::to_string(ball.getId()) + (guaranteed ? " guaranteed" : " frequent"));
}

void CEffectsRecorder::sendStrike()
{
    log.push_back("send strike");
}

void CEffectsRecorder::sendSync(bool shotEnded)
{
    log.push_back(shotEnded ? "send sync 1" : "send sync 0");
}

void CEffectsRecorder::setCueVisible(bool visible)
{
    cueVisible = visible;
    if (!visible)
        log.push_back("hide cue");
}

void CEffectsRecorder::setCueTipMap(JBall& ball, bool shown)
{
    // Repeated calls are harmless: a set keeps one entry per ball, and erasing an absent one does
    // nothing.
    if (shown)
        cueTipBalls.insert(&ball);
    else
        cueTipBalls.erase(&ball);
}

void CEffectsRecorder::setCellText(int row, int column, const std::string& text)
{
    cells[{row, column}] = text;
    log.push_back("cell " + std::to_string(row) + " " + std::to_string(column) + " " + text);
}

void CEffectsRecorder::setSelectedRow(int row)
{
    selectedRow = row;
    log.push_back("select " + std::to_string(row));
}

// Settings such as texts and hasScoreTable survive, as do the cue, cue tip and marker states.
void CEffectsRecorder::clear()
{
    log.clear();
    sounds.clear();
    cells.clear();
    selectedRow = -2;
}

} // namespace Tk3D::Testing
