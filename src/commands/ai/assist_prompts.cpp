/*
 * Builds the two chat messages for an assist request. translate gets its own task sentence with
 * the target language, falling back to the default, and never the title. Other actions pick a
 * fixed task, the custom instruction or the default, then append a non-blank title. The user
 * message is the trimmed note, or the note followed by the trimmed selection when that is not
 * blank.
 */
#include "assist_prompts.hpp"

#include "unicode_text.hpp"

namespace inkforge::ai {

std::string build_assist_system_prompt(const AiAssistRequest& request) {
  std::string prompt(ASSIST_BASE_PROMPT);
  if (request.action == "translate") {
    prompt += "\n\n任务：将内容翻译为";
    prompt += request.target_language ? std::string_view(*request.target_language)
                                      : DEFAULT_TARGET_LANGUAGE;
    prompt += "，保留 Markdown 格式。只输出译文。";
    return prompt;
  }
  std::string_view task = ASSIST_TASK_DEFAULT;
  if (request.action == "polish") {
    task = ASSIST_TASK_POLISH;
  } else if (request.action == "summarize") {
    task = ASSIST_TASK_SUMMARIZE;
  } else if (request.action == "custom" && request.instruction) {
    // An instruction that is present but empty becomes an empty task; only a missing one keeps the
    // default.
    task = *request.instruction;
  }
  prompt += "\n\n任务：";
  prompt += task;
  if (request.note_title && !is_blank(*request.note_title)) {
    prompt += "\n笔记标题：";
    prompt += *request.note_title;
  }
  return prompt;
}

std::string build_assist_user_message(const AiAssistRequest& request) {
  std::string_view note = trim_white_space(request.markdown);
  if (request.selection && !is_blank(*request.selection)) {
    std::string message = "笔记全文（供参考）：\n";
    message += note;
    message += "\n\n---\n\n请处理以下选区：\n";
    message += trim_white_space(*request.selection);
    return message;
  }
  return std::string(note);
}

}  // namespace inkforge::ai
