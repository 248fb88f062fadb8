#pragma once
// Peripheral instances and their register maps, resolved at compile time.
#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

struct PeriphInstance {
  const char *name;
  const char *kind;
  uint32_t base;
};

inline constexpr PeriphInstance periphInstances[] = {
    {"GPIOA", "GPIO", 0x40010800},          {"GPIOB", "GPIO", 0x40010C00},
    {"GPIOC", "GPIO", 0x40011000},          {"RCC", "RCC", 0x40021000},
    {"AFIO", "AFIO", 0x40010000},           {"SPI1", "SPI", 0x40013000},
    {"USART1", "USART", 0x40013800},        {"USART2", "USART", 0x40004400},
    {"CAN1", "CAN", 0x40006400},            {"I2C1", "I2C", 0x40005400},
    {"ADC1", "ADC", 0x40012400},            {"TIM1", "TIM", 0x40012C00},
    {"TIM2", "TIM", 0x40000000},            {"TIM3", "TIM", 0x40000400},
    {"TIM4", "TIM", 0x40000800},            {"DMA1", "DMA", 0x40020000},
    {"DMA1_Channel1", "DMA_Channel", 0x40020008}, {"DMA1_Channel2", "DMA_Channel", 0x4002001C},
    {"DMA1_Channel3", "DMA_Channel", 0x40020030}, {"DMA1_Channel4", "DMA_Channel", 0x40020044},
    {"DMA1_Channel5", "DMA_Channel", 0x40020058}, {"DMA1_Channel6", "DMA_Channel", 0x4002006C},
    {"DMA1_Channel7", "DMA_Channel", 0x40020080}, {"NVIC", "NVIC", 0xE000E100},
    {"DWT", "DWT", 0xE0001000},             {"CoreDebug", "CoreDebug", 0xE000EDF0},
};

// The instance of that name, or nullptr.
const PeriphInstance *findInstance(const std::string &name);

struct RegMap;

struct RegDef {
  std::string name;
  int offset = 0;
  int count = 0;        // 0: a single register; else the elements of a register array
  int stride = 4;
  const RegMap *fields = nullptr;  // elements that are structures
  int width = 32;
};

struct RegMap {
  std::vector<RegDef> regs;  // in map order
  const RegDef *find(const std::string &name) const;
  std::string keys() const;  // names joined by ", "
};

// The register map of a kind tag, or nullptr.
const RegMap *regMap(const std::string &kind);

}  // namespace sandbox
