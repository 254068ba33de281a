// The board's model: one numbered block (or pickup, bomb, deflector) and the
// per-column queues of blocks waiting to enter the board.
//
// A Block on the board is a child of the game scene and sits in its grid; a
// Block in a BlockStock belongs to that stock until the scene takes it. Both
// are reference-counted engine nodes created autoreleased.
#pragma once

#include <vector>

#include "engine/Node.h"

namespace engine {
class PhysicsSprite;
class Label;
class ProgressTimer;
}  // namespace engine

// Any int is a value of the kind, so a number read from a map or a record
// that names no kind can be held and then refused by the kinds' table.
enum _blockKind : int {
    eBlock_None = 0,
    eBlock_Normal = 1,
    eBlock_Double = 2,
    eBlock_TriangleBL = 3,
    eBlock_TriangleBR = 4,
    eBlock_TriangleTR = 5,
    eBlock_TriangleTL = 6,
    eBlock_RayH = 7,
    eBlock_RayV = 8,
    eBlock_FireBomb = 9,
    eBlock_BoltNormal = 10,
    eBlock_BoltDouble = 11,
    eBlock_BoltBlind = 12,
    eBlock_BoltBlindInv = 13,
    eBlock_Target = 14,
    eBlock_TargetDouble = 15,
    eBlock_Blind = 16,
    eBlock_BlindInv = 17,
    eBlock_BlindDouble = 18,
    eBlock_BlindInvDouble = 19,
    eBlock_Iron = 20,
    eBlock_AddBall1 = 21,
    eBlock_AddBall2 = 22,
    eBlock_AddBall3 = 23,
    eBlock_Random = 24,
};

inline constexpr int kBlockKindCount = 25;

// Child tags inside a block's sprite.
inline constexpr int kTagFireParticle = 177;
inline constexpr int kTagDoorLeft = 133;
inline constexpr int kTagDoorRight = 134;

class Block : public engine::Layer {
  public:
    // A block of `kind` with `durability` hit points; kinds outside 0..24 give
    // nullptr. Blind kinds read the running scene's turn parity.
    static Block* createwithBlockState(_blockKind kind, int durability, int extra);
    bool initwithBlockState(_blockKind kind, int durability, int extra);

    static bool isBreakKind(int kind);
    static bool isCollisionKind(int kind);
    static bool isTriangleKind(int kind) { return kind >= eBlock_TriangleBL && kind <= eBlock_TriangleTL; }
    static bool isSensorKind(int kind);
    // Kinds whose creation doubles the durability it is given.
    static bool doublesDurability(int kind);
    bool isBreakBlock() const { return isBreakKind(m_eKind); }
    bool isCollisionBlock() const { return isCollisionKind(m_eKind); }
    // True while the blind doors are shut for `turn`, so hits do no damage.
    bool isClosedOnTurn(int turn) const;

    // The hit entry point: with damage > 0 a ball of that power hit the block
    // (value ignored); with damage 0 the durability becomes `value`. May
    // remove the block from the board (and so release it) before returning.
    void setDurability(int value, int damage, engine::PhysicsSprite* ball);
    // One point of line-bomb damage.
    void setBoomBroken();
    // Break effect for breakables, then off the board.
    void destroyBlock();
    void resetColor();
    void blindOpen();
    void blindClose();
    void setNonMoveBlock();
    void destroyNodeImg(engine::Node* child, engine::Node* parent);
    // The add-ball pickups take the skin's picture (0 light, 1 dark), made
    // when they are created and changed by the skin switch; every other block
    // keeps the one picture set m_nImgSet.
    void setSkin(int skin);

    std::string typeName() const override { return "Block"; }

    engine::PhysicsSprite* m_pBlockImg = nullptr;
    int m_nImgSet = 1;
    _blockKind m_eKind = eBlock_None;
    int m_nDurability = -1;
    int m_nExtra = 1;
    int m_nCol = -1, m_nRow = -1;
    engine::Label* m_pNumLabel = nullptr;
    bool m_bUsed = false;
    bool m_bBlindOpen = true;
    bool m_bNonMove = false;
    engine::ProgressTimer* m_pDoorLeft = nullptr;
    engine::ProgressTimer* m_pDoorRight = nullptr;

  private:
    void addBolts(const std::vector<engine::Vec2>& fractions);
    void setBlind(bool open);
    void refreshNumber();
    void showDamageFlash();
    // Number of the block image; 0 for kinds without a sprite.
    static int imageNumber(int kind);
};

// The blocks waiting to enter one column, front (index 0) first. An element of
// kind eBlock_None leaves the top cell empty when taken.
class BlockStock : public engine::Node {
  public:
    static BlockStock* create();
    bool init() override;
    void addBlock(Block* block);
    // Takes the front block; empty when the stock is.
    engine::Ptr<Block> takeFront();
    void clear();
    std::size_t size() const { return m_aBlock.size(); }
    Block* at(std::size_t i) const { return m_aBlock[i].get(); }

    std::string typeName() const override { return "BlockStock"; }

    std::vector<engine::Ptr<Block>> m_aBlock;
};
