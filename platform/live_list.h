// What a library has made and not yet ended (timer queues, abandoned name
// look-ups), as an intrusive list: each node carries its own links, so
// linking never allocates, and the list needs no destruction, so it stays
// usable while the library's other static objects are being destroyed. Not
// locked: its owner guards it.
#pragma once

#include <cstddef>
#include <vector>

namespace corvane::platform {

// The links a node of a LiveList carries, as its member `liveLinks`.
template <typename Node>
struct LiveLinks {
  Node* previous = nullptr;
  Node* next = nullptr;
  bool live = false;
};

template <typename Node>
struct LiveList {
  Node* head = nullptr;
  std::size_t count = 0;

  void Link(Node* node) noexcept {
    LiveLinks<Node>& links = node->liveLinks;
    links.next = head;
    if (head != nullptr) {
      head->liveLinks.previous = node;
    }
    head = node;
    links.live = true;
    ++count;
  }

  // Returns whether `node` was live; whoever unlinks it ends it.
  bool Unlink(Node* node) noexcept {
    LiveLinks<Node>& links = node->liveLinks;
    if (!links.live) {
      return false;
    }
    if (links.previous != nullptr) {
      links.previous->liveLinks.next = links.next;
    } else {
      head = links.next;
    }
    if (links.next != nullptr) {
      links.next->liveLinks.previous = links.previous;
    }
    links = {};
    --count;
    return true;
  }

  // Unlinks every node `ended` says has ended, and returns them.
  template <typename Ended>
  std::vector<Node*> UnlinkIf(Ended ended) {
    std::vector<Node*> unlinked;
    for (Node* node = head; node != nullptr;) {
      Node* next = node->liveLinks.next;
      if (ended(*node)) {
        Unlink(node);
        unlinked.push_back(node);
      }
      node = next;
    }
    return unlinked;
  }
};

}  // namespace corvane::platform
