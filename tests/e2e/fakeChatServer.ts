// A small chat-completions service on 127.0.0.1 for the assistant's browser tests. Each
// request is recorded; `reply` decides the answer (a status and body, or "hang" to never
// answer, which runs the client into its timeout).
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export interface ChatRequest {
  authorization: string | undefined;
  url: string;
  body: {
    model: string;
    messages: { role: string; content: string }[];
  };
}

export type ChatReply = { status: number; body: unknown } | "hang";

export interface FakeChatServer {
  baseUrl: string;
  requests: ChatRequest[];
  reply: (request: ChatRequest) => ChatReply;
  close(): Promise<void>;
}

export function completion(content: string, model = "fake-model-1"): ChatReply {
  return {
    status: 200,
    body: {
      id: "chatcmpl-1",
      object: "chat.completion",
      model,
      choices: [{ index: 0, message: { role: "assistant", content }, finish_reason: "stop" }],
      usage: { prompt_tokens: 3, completion_tokens: 5, total_tokens: 8 },
    },
  };
}

function readBody(request: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = "";
    request.setEncoding("utf8");
    request.on("data", (chunk: string) => (text += chunk));
    request.on("end", () => resolve(text));
    request.on("error", reject);
  });
}

export async function startFakeChatServer(): Promise<FakeChatServer> {
  const hanging = new Set<ServerResponse>();
  const server: FakeChatServer = {
    baseUrl: "",
    requests: [],
    reply: (request) => completion(`echo: ${request.body.messages.at(-1)?.content ?? ""}`),
    close: async () => undefined,
  };
  const http = createServer(async (request, response) => {
    const body = JSON.parse((await readBody(request)) || "{}") as ChatRequest["body"];
    const recorded: ChatRequest = { authorization: request.headers.authorization, url: request.url ?? "", body };
    server.requests.push(recorded);
    const answer = server.reply(recorded);
    if (answer === "hang") {
      hanging.add(response);
      return;
    }
    response.writeHead(answer.status, { "Content-Type": "application/json" });
    response.end(JSON.stringify(answer.body));
  });
  await new Promise<void>((resolve) => http.listen(0, "127.0.0.1", resolve));
  server.baseUrl = `http://127.0.0.1:${(http.address() as AddressInfo).port}/v1`;
  server.close = () =>
    new Promise((resolve) => {
      for (const response of hanging) response.destroy();
      http.close(() => resolve());
      http.closeAllConnections();
    });
  return server;
}
