/*
 * Holds the fixed prompt texts: the base prompt, one task text per known action, the default task
 * and the default target language. It also holds the connection test's message and token limit,
 * and declares the two functions that turn an AiAssistRequest into the system prompt and the user
 * message.
 */
#pragma once

// The assistant's writing knowledge: a fixed system prompt per action and the user message.

#include <cstdint>
#include <string>
#include <string_view>

#include "ai_commands.hpp"

namespace inkforge::ai {

inline constexpr std::string_view ASSIST_BASE_PROMPT =
    "你是「Scrivlet」笔记应用内置的写作助手。"
    "用户笔记以 Markdown 保存。"
    "请只输出可直接插入笔记的正文，不要解释、不要包裹 ```markdown "
    "代码块，除非用户明确要求代码示例。";
inline constexpr std::string_view ASSIST_TASK_POLISH =
    "润色用户提供的 Markdown，修正语病与标点，优化表达，保留原有结构与含义。只输出润色后的完整 "
    "Markdown。";
inline constexpr std::string_view ASSIST_TASK_SUMMARIZE =
    "用简洁的中文要点总结笔记，使用 Markdown 无序列表。只输出摘要。";
inline constexpr std::string_view ASSIST_TASK_DEFAULT = "按用户要求处理笔记内容。";
inline constexpr std::string_view DEFAULT_TARGET_LANGUAGE = "简体中文";
inline constexpr std::string_view CONNECTION_TEST_MESSAGE = "Reply with exactly: ok";
inline constexpr std::uint32_t CONNECTION_TEST_MAX_TOKENS = 8;

std::string build_assist_system_prompt(const AiAssistRequest& request);
std::string build_assist_user_message(const AiAssistRequest& request);

}  // namespace inkforge::ai
